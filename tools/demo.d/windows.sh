#!/usr/bin/env bash
# make demo: every page and dialog of the installer at 96, 144 and 192 dpi, in
# Chinese and in English, saved in the Windows build folder as
# windows/<language>-<dpi>-<page>.png; the run checks each window as it goes
# (size, sharp text, keyboard, screen reader) and prints its summary.
set -u
native=$(realpath "$1") win=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$win/windows"
rm -rf "$out" && mkdir -p "$out"
"$root/tools/wine-session.sh" "$out/wineprefix" --display -- \
  bash "$root/tests/win32/e2e/windows_e2e.sh" "$win/src/controller/setup.exe" "$win/tests/win32/e2e/quorix.exe" \
  "$win/tests/win32/e2e/urlrec.exe" "$win/tools/gallery/gallery.exe" "$win/tests/win32/e2e/readerprobe.exe" \
  "$native" "$out/run" > "$out/checks.txt" 2>&1
tail -1 "$out/checks.txt"
mv "$out/run/shots/"*.png "$out/"
rm -rf "$out/wineprefix" "$out/run"
echo "saved $(ls "$out"/*.png | wc -l) screenshots in $out (the checks in $out/checks.txt)"
