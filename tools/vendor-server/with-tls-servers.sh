#!/usr/bin/env bash
# with-tls-servers.sh NATIVE_BUILD_DIR -- COMMAND...
#
# Makes a throw-away test authority (make-test-certs.sh) and starts three
# reference vendor servers over TLS on free ports of 127.0.0.1: one with a
# certificate for 127.0.0.1 from that authority, one whose certificate names
# another host, one whose authority nobody trusts. Runs COMMAND with
# WS_TLS_CA_DER (the authority, DER), WS_TLS_GOOD_PORT, WS_TLS_WRONGNAME_PORT and
# WS_TLS_UNTRUSTED_PORT exported, and stops the servers on every path. Exits
# with COMMAND's status.
set -u
native=$1; shift
[ "${1:-}" = "--" ] && shift

here=$(cd "$(dirname "$0")" && pwd)
exe="$native/tools/vendor-server/vendor_server"
[ -x "$exe" ] || { echo "with-tls-servers: $exe is missing (build the native tree first)" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$here/make-test-certs.sh" "$work/certs" || { echo "with-tls-servers: no certificates" >&2; exit 2; }

start() {  # start NAME: its port in $port
  mkfifo "$work/$1.out"
  "$exe" --tls-cert "$work/certs/$1.pem" --tls-key "$work/certs/$1.key" >"$work/$1.out" &
  pids+=($!)
  read -r _ port <"$work/$1.out" || { echo "with-tls-servers: the $1 server did not start" >&2; exit 2; }
}
start good; export WS_TLS_GOOD_PORT=$port
start wrongname; export WS_TLS_WRONGNAME_PORT=$port
start untrusted; export WS_TLS_UNTRUSTED_PORT=$port
export WS_TLS_CA_DER="$work/certs/ca.der"
"$@"
