#!/usr/bin/env bash
# make bench: runs every benchmark script in tools/bench/ with the two build trees.
set -u
native=$1 win=$2
root=$(cd "$(dirname "$0")/.." && pwd)
rc=0
shopt -s nullglob
for script in "$root"/tools/bench/*.sh; do
  echo "== $(basename "$script")"
  bash "$script" "$root/$native" "$root/$win" || rc=1
done
exit $rc
