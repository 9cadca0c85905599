#!/usr/bin/env bash
# tools/fuzz.sh <native build dir> <seconds> [target...]
# Builds the libFuzzer targets with clang (ASan, UBSan) in their own folder
# next to the native build, seeds each target's corpus and fuzzes each target
# for the given time: fuzz_package (the package reader; archives made by zip
# and 7z) and fuzz_api (the API answer reading and the check of a signed
# answer; typical answers, signed ones, a public key). Without
# targets named, all of them run. Exits non-zero on a finding.
set -euo pipefail
native=$1 seconds=${2:-60}
shift $(( $# >= 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_package fuzz_api)
root=$(cd "$(dirname "$0")/.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
build=$(dirname "$native")/fuzz
flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSANITIZE=OFF -DBUILD_TESTING=OFF -DWS_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j2 >/dev/null

seed_fuzz_package() {
  local corpus=$1 work
  work=$(mktemp -d)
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
  rm -rf "$work"
}

seed_fuzz_api() {
  local corpus=$1 i=0 answer
  for answer in \
    '{"code":0,"data":{"url":"http://dl.example/p.zip","ver":"2.0.1"}}' \
    '{"code":0,"data":{"url":"http://dl.example/p.zip","ver":"2","sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}' \
    '{"code":0,"data":{"url":"u","sha256":"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"}}' \
    '{"code":0,"data":{"url":"u","ver":null,"sha256":42}}' \
    '{"code":1,"msg":"\u5b89\u88c5"}' \
    '{"data":{"url":"http://h/\u5b89.zip"},"extra":[1,{"a":[true,false,null]}]}' \
    '{"code":0,"data":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}' \
    '{"code":-1.5e3,"data":"x"}' \
    '{"code":0,"data":{"url":"u","ver":"3.1.0","size":1234,"sha256":"abababababababababababababababababababababababababababababababab","version":"3.1.0","signature":"XxEZXknTTqAKbeKs8oF1gq5wTWLL1z3l4zPesMSIqCCWSQGKA3FVnktcnPxAThmud7jILguwst3lcZkCwfftjQ=="}}' \
    '{"code":0,"data":{"url":"u","size":"12","sha256":"x","version":3,"signature":null}}' \
    '{"code":0,"data":{"url":"u","size":-1,"version":"1..2","signature":"Zg="}}' \
    '-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAETusRW8/qqDc5dNRQ+J/vC2HkUOmn
okbOmPvuOBduwiqVK44cPnRLSnDeggJxEJ1TupRW1BVmhAoPfWJB8RKFkg==
-----END PUBLIC KEY-----'; do
    printf '%s' "$answer" > "$corpus/answer$((i++)).json"
  done
}

rc=0
for target in "${targets[@]}"; do
  corpus=$build/corpus-$target
  # The package reader's corpus lived in corpus/ before there was a second target.
  [ "$target" = fuzz_package ] && [ -d "$build/corpus" ] && [ ! -d "$corpus" ] && mv "$build/corpus" "$corpus"
  # Seeded every run, so that seeds added later reach a corpus kept from before.
  mkdir -p "$corpus"
  "seed_$target" "$corpus"
  mkdir -p "$build/findings/$target"
  echo "== $target"
  "$build/tools/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=1024 \
    -artifact_prefix="$build/findings/$target/" -print_final_stats=1 || rc=1
done
exit $rc
