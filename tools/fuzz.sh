#!/usr/bin/env bash
# tools/fuzz.sh <native build dir> <seconds>
# Builds the libFuzzer target of the package reader with clang (ASan, UBSan)
# in its own folder next to the native build, seeds a corpus with archives made
# by zip and 7z, and fuzzes for the given time. Exits non-zero on a finding.
set -euo pipefail
native=$1 seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
build=$(dirname "$native")/fuzz
flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSANITIZE=OFF -DBUILD_TESTING=OFF -DWS_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target fuzz_package -j2 >/dev/null

corpus=$build/corpus
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/in/dir/sub"
  printf 'hello hello hello hello\n' > "$work/in/dir/sub/a.txt"
  head -c 3000 /dev/urandom > "$work/in/dir/b.bin"
  : > "$work/in/empty"
  ( cd "$work/in"
    zip -qr -P 415263 "$corpus/zipcrypto.zip" .
    zip -qr "$corpus/plain.zip" .
    zip -qr -fz "$corpus/zip64.zip" .
    zip -qr -P 415263 - . > "$corpus/stream.zip"
    7z a -tzip -mem=AES256 -p415263 "$corpus/aes256.zip" . >/dev/null
    7z a -tzip -mem=AES128 -p415263 "$corpus/aes128.zip" . >/dev/null
    7z a -tzip -mem=ZipCrypto -p415263 "$corpus/7zcrypto.zip" . >/dev/null )
fi
mkdir -p "$build/findings"
"$build/tools/fuzz/fuzz_package" "$corpus" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=1024 \
  -artifact_prefix="$build/findings/" -print_final_stats=1
