#!/usr/bin/env bash
# The reference vendor server: the download address it hands out, a package
# fetched through the installer's own transport, the reports it records.
set -euo pipefail
native=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$native/demo-vendor"
rm -rf "$work" && mkdir -p "$work/files"
trap 'rm -rf "$work"' EXIT
printf 'demo package\n' > "$work/readme.txt"
(cd "$work" && zip -q files/velmora_win.zip readme.txt)

show() {
  local base="http://127.0.0.1:$WS_VENDOR_SERVER_PORT"
  echo "-- soft_down answer:"
  curl -s "$base/api/config/soft_down?soft_id=velmora_win&source=abc"; echo
  echo "-- package through the installer's transport (redirected once):"
  "$native/tools/vendor-server/ws_fetch" "$base/redirect?status=302&to=/files/velmora_win.zip" "$work/pkg.zip"
  unzip -l "$work/pkg.zip" | sed -n '4p'
  curl -s "$base/api/report/install?soft_id=velmora_win&curr_ver=1.0&source=abc&device_code=X&kid=" >/dev/null
  echo "-- reports recorded by the server:"
  cat "$WS_VENDOR_SERVER_RECORDS"
}
export -f show
export native work
"$root/tools/vendor-server/with-server.sh" "$native" --files "$work/files" \
  --url "http://127.0.0.1:{port}/files/velmora_win.zip" --ver 2.0.1 -- bash -c show
