#!/usr/bin/env bash
# make demo: the sample product signed with a vendor key made for the run,
# installed under Wine from the reference vendor server (an attacker's unsigned
# answer refused on the way) and uninstalled again, quietly and through the
# window, with what each step leaves and screenshots of every page in
# build/win32/demo/; then the other demonstrations (gallery, packer, vendor server).
set -euo pipefail
native=$(realpath "$1") win=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work="$win/demo"
rm -rf "$work" && mkdir -p "$work"
export E2E_NATIVE=$native E2E_WORK=$work/run E2E_ROOT=$root E2E_STUB=$win/src/controller/setup.exe
export E2E_URLREC=$win/tests/win32/e2e/urlrec.exe E2E_PRODUCT=$win/tests/win32/e2e/quorix.exe
"$root/tools/wine-session.sh" "$work/wineprefix" --display -- bash "$root/tools/demo.d/installer.sh.inc" "$work"

# Further demonstrations (each brings its own Wine session when it needs one).
shopt -s nullglob
for part in "$root"/tools/demo.d/*.sh; do
  echo "== $(basename "$part" .sh)"
  bash "$part" "$native" "$win"
done
