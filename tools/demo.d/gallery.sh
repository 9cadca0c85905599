#!/usr/bin/env bash
# make demo: screenshots of the skinned windows from the gallery, saved in the
# Windows build folder as gallery/<scene>.png.
set -u
native=$1 win=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
exe="$win/tools/gallery/gallery.exe"
out="$win/gallery"
mkdir -p "$out"
[ -f "$exe" ] || { echo "no gallery program at $exe"; exit 1; }

cat > "$out/shoot.sh" <<SCRIPT
set -u
. "$root/tests/win32/ui/gallery_lib.sh"
for scene in msgbox msgbox-long confirm-yes confirm-no checkinstall controls; do
  gallery_start "$exe" "\$scene" "$out" || continue
  xdotool mousemove 5 5
  sleep 0.3
  gallery_shot "$out/\$scene.png"
  if [ "\$scene" = confirm-no ]; then
    gallery_hover 231 163
    gallery_shot "$out/confirm-no-hover-yes.png"
  fi
  if [ "\$scene" = controls ]; then
    gallery_hover 600 14
    gallery_shot "$out/controls-hover-close.png"
  fi
  xdotool mousemove \$((G_X + G_W / 2)) \$((G_Y + 10))
  xdotool key Escape
  gallery_stop
done
SCRIPT
"$root/tools/wine-session.sh" "$out/wineprefix" --display -- bash "$out/shoot.sh"
rm -rf "$out/wineprefix" "$out"/*.out "$out/shoot.sh"
for f in "$out"/*.png; do echo "saved $f"; done
