#!/usr/bin/env bash
# with-server.sh NATIVE_BUILD_DIR [server options...] -- COMMAND...
#
# Starts the reference vendor server of the native build on a free port of
# 127.0.0.1, runs COMMAND with WS_VENDOR_SERVER_PORT (and WS_VENDOR_SERVER_RECORDS,
# its report file) exported, and stops the server on every path. Exits with
# COMMAND's status.
set -u
native=$1; shift
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do server_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift

exe="$native/tools/vendor-server/vendor_server"
[ -x "$exe" ] || { echo "with-server: $exe is missing (build the native tree first)" >&2; exit 2; }
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$work/out"
"$exe" --record "$work/records.jsonl" "${server_args[@]}" >"$work/out" &
server_pid=$!
# The first line names the port; the rest of the output is not needed.
read -r _ port <"$work/out" || { echo "with-server: the server did not start" >&2; exit 2; }
export WS_VENDOR_SERVER_PORT=$port WS_VENDOR_SERVER_RECORDS="$work/records.jsonl"
"$@"
