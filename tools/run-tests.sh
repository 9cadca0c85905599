#!/usr/bin/env bash
# Runs the native unit tests and the Windows tests under Wine, then prints one
# summary line for both. Exits non-zero when anything failed.
set -u
native=$1 win=$2
root=$(cd "$(dirname "$0")/.." && pwd)
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT

ctest --test-dir "$native" -j2 --output-on-failure 2>&1 | tee "$log_dir/native.log"
native_rc=${PIPESTATUS[0]}

display=""
if ctest --test-dir "$win" -N -L display 2>/dev/null | grep -q 'Total Tests: [1-9]'; then display=--display; fi
# The Windows tests reach the reference vendor server through WS_VENDOR_SERVER_PORT;
# with-server.sh stops it again on every path.
"$root/tools/vendor-server/with-server.sh" "$native" -- \
  "$root/tools/wine-session.sh" "$win/wineprefix" $display -- \
  ctest --test-dir "$win" --output-on-failure 2>&1 | tee "$log_dir/wine.log"
wine_rc=${PIPESTATUS[0]}

count() {  # count <log> passed|failed
  sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$1" | tail -1
}
read -r nf nt <<<"$(count "$log_dir/native.log")"
read -r wf wt <<<"$(count "$log_dir/wine.log")"
nf=${nf:-0} nt=${nt:-0} wf=${wf:-0} wt=${wt:-0}
[ "$native_rc" -ne 0 ] && [ "$nf" -eq 0 ] && nf=1
[ "$wine_rc" -ne 0 ] && [ "$wf" -eq 0 ] && wf=1
echo
echo "native: $((nt - nf)) of $nt passed; wine: $((wt - wf)) of $wt passed"
echo "$((nt - nf + wt - wf)) passed, $((nf + wf)) failed"
[ "$native_rc" -eq 0 ] && [ "$wine_rc" -eq 0 ]
