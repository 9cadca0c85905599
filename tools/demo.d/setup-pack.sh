#!/usr/bin/env bash
# The packer: a second product made from the built setup program, as a vendor
# types it, its resources and its start under Wine.
set -euo pipefail
native=$(realpath "$1") win=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$win/demo-pack"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
sed -e 's/velmora_win/acme_win/g' -e 's/"2.0.1.4"/"3.1.0.7"/' -e 's/"BigTitle": "[^"]*"/"BigTitle": "Acme Viewer"/' \
  -e 's/"Title": "[^"]*"/"Title": "Acme Viewer 安装程序"/' \
  "$root/resources/config.json" > acme.json
cp -r "$root/resources/skin" acme-skin
convert -size 96x96 xc:'#c03020' PNG32:acme-skin/logo.png
echo "Acme Viewer" > readme.txt && zip -q acme.zip readme.txt
convert -size 32x32 xc:'#2060c0' acme.ico

cat <<'TYPED'
$ setup-pack --stub setup.exe --config acme.json --skin acme-skin --package acme.zip --icon acme.ico -o Acme_setup.exe
TYPED
cp "$win/src/controller/setup.exe" setup.exe
"$native/tools/setup-pack/setup-pack" --stub setup.exe --config acme.json --skin acme-skin --package acme.zip \
  --icon acme.ico -o Acme_setup.exe
echo "-- its resources (windres):"
i686-w64-mingw32-windres -J coff -i Acme_setup.exe -O rc | grep -E '^LANGUAGE|Type:|Name: "(CONFIGFILE|ZIPFILE|LOGO)"|ProductName' | sort | uniq -c
echo "-- a refused input:"
echo "not a picture" > acme-skin/minilogo.png
"$native/tools/setup-pack/setup-pack" --stub setup.exe --config acme.json --skin acme-skin -o Other_setup.exe || true
echo "-- Acme_setup.exe /s under Wine (no server: it installs the embedded package, its log tells the rest):"
"$root/tools/wine-session.sh" "$work/wineprefix" -- bash -c \
  'wine Acme_setup.exe /s "/log=C:\\acme.log"; echo "   exit code $?"; tr -d "\r" < "$WINEPREFIX/drive_c/acme.log" | sed "s/^/   /"' 
