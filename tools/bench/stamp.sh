#!/usr/bin/env bash
# make bench: stamping a 300 MiB package into the setup program against
# copying the same package with cp. Builds an optimised setup-pack (the
# benchmarks' own tree, no sanitizers), prints the best of RUNS wall times,
# the ratio to cp and the output sizes. Everything generated is removed.
set -euo pipefail
native=$1 win=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
case $win in /*) ;; *) win=$root/$win ;; esac
build=$(dirname "$native")
runs=${RUNS:-3}
work=$build/bench-stamp
release=$build/bench-release
stub=$win/src/controller/setup.exe
trap 'rm -rf "$work"' EXIT

echo "building an optimised setup-pack in $release"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$release" --target setup-pack -j2 >/dev/null
pack=$release/tools/setup-pack/setup-pack

rm -rf "$work" && mkdir -p "$work"
echo "generating a 300 MiB package"
head -c $((300 << 20)) /dev/urandom > "$work/product.bin"
(cd "$work" && zip -q -0 package.zip product.bin && rm product.bin)

best() {  # best COMMAND...: the shortest wall time of RUNS runs, in seconds
  local t b=""
  for _ in $(seq "$runs"); do
    sync
    /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>&1
    t=$(tail -1 "$work/time")
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}
copy=$(best cp "$work/package.zip" "$work/copy.zip")
stamp=$(best "$pack" --stub "$stub" --config "$root/resources/config.json" --package "$work/package.zip" \
        -o "$work/Product_setup.exe")
printf "%-28s %8s s\n" "cp of the package" "$copy" "setup-pack, stamping it" "$stamp"
awk -v s="$stamp" -v c="$copy" 'BEGIN { printf "ratio setup-pack / cp: %.2f\n", (c > 0 ? s / c : 0) }'
printf "sizes: package %d bytes, stub %d bytes, stamped %d bytes\n" "$(stat -c %s "$work/package.zip")" \
  "$(stat -c %s "$stub")" "$(stat -c %s "$work/Product_setup.exe")"
