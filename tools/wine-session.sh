#!/usr/bin/env bash
# wine-session.sh PREFIX_DIR [--display] -- COMMAND...
#
# Creates a fresh Wine prefix in PREFIX_DIR, maps a CJK font for "微软雅黑",
# optionally starts Xvfb on a free display, runs COMMAND with WINEPREFIX and
# DISPLAY exported, then shuts the prefix's wineserver and the X server down,
# also when COMMAND fails. Exits with COMMAND's status.
set -u
prefix=$1; shift
want_display=0
if [ "${1:-}" = "--display" ]; then want_display=1; shift; fi
[ "${1:-}" = "--" ] && shift

export WINEPREFIX=$(realpath -m "$prefix")
# A 64-bit prefix runs the 32-bit program through WoW64, as on today's Windows,
# so the registry's 32- and 64-bit views really are different keys.
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""

cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X${n}" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "wine-session: could not start Xvfb" >&2
  return 1
}

if [ "$want_display" = 1 ]; then start_xvfb || exit 1; else unset DISPLAY; fi

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine links Desktop, Documents and the like to the Unix home, which every
# prefix on the machine shares: sessions running at once would make and
# delete each other's shortcuts there. Each session keeps its own folders.
for folder in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
  if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done
# Chinese texts are drawn in "微软雅黑"; the WenQuanYi font stands in for it.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v '微软雅黑' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wineserver -w

"$@"
