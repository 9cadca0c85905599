#!/usr/bin/env bash
# make demo: runs the built setup program under Wine and shows what it did.
set -euo pipefail
native=$1 win=$2
root=$(cd "$(dirname "$0")/.." && pwd)
setup="$root/$win/src/controller/setup.exe"
work="$root/$win/demo"
rm -rf "$work" && mkdir -p "$work"

cat > "$work/run.sh" <<SCRIPT
set -u
cd "$work"
echo "== setup.exe: \$(stat -c %s "$setup") bytes; imports: \$(i686-w64-mingw32-objdump -p "$setup" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')"
cp "$setup" "Velmora_setup-k77_abc(1).exe"
echo "== started as Velmora_setup-k77_abc(1).exe /s"
wine "Velmora_setup-k77_abc(1).exe" /s
[ -d "\$WINEPREFIX/drive_c/users/\$(id -un)/AppData/Local/Velmora" ] && echo "== install directory AppData\\\\Local\\\\Velmora created"
echo "== product key written by it:"
wine reg query 'HKCU\\Software\\velmora_win' | tr -d '\r' | sed '/^\$/d'
cp "$setup" unin.exe
echo "== started as unin.exe /s"
wine unin.exe /s
SCRIPT
"$root/tools/wine-session.sh" "$work/wineprefix" -- bash "$work/run.sh"

# Further demonstrations (each brings its own Wine session when it needs one).
shopt -s nullglob
for part in "$root"/tools/demo.d/*.sh; do
  echo "== $(basename "$part" .sh)"
  bash "$part" "$root/$native" "$root/$win"
done
