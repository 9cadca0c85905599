#!/usr/bin/env bash
# make bench: package extraction against unzip, 7-Zip and bsdtar.
# Builds an optimised pkgextract (its own folder, no sanitizers), generates a
# package of at least 300 MiB of mixed content under build/, encrypts it with
# `zip -P`, extracts it RUNS times with each tool into a fresh folder, and
# prints the best wall time, the ratio of the fastest peer's time to
# pkgextract's and the peak memory. pkgextract runs on all cores, on 2 and on
# 1 (taskset), and as the Windows build under Wine. Every pkgextract output is
# compared with the source tree. Everything generated is removed at the end.
set -euo pipefail
native=$1
win=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
case $win in /*|"") ;; *) win=$root/$win ;; esac
build=$(dirname "$native")
runs=${RUNS:-3}
password=415263
work=$build/bench-extract
release=$build/bench-release
cores=$(nproc)

# KEEP_DATA=1 keeps the generated package for the next run (while tuning).
cleanup() {
  [ -n "${wine_prefix:-}" ] && WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1
  [ -n "${KEEP_DATA:-}" ] || rm -rf "$work"
  return 0
}
trap cleanup EXIT

echo "building an optimised pkgextract in $release"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$release" --target pkgextract -j2 >/dev/null
pkgextract=$release/tools/pkgextract/pkgextract

src=$work/src
if [ -n "${KEEP_DATA:-}" ] && [ -f "$work/package.zip" ]; then
  echo "reusing $work/package.zip"
else
rm -rf "$work"
mkdir -p "$work/src"
echo "generating the package content"
# Text: numbered log-like lines and word lists.
mkdir -p "$src/text"
for i in $(seq 1 8); do
  awk -v seed="$i" 'BEGIN { srand(seed); for (n = 0; n < 250000; n++)
    printf "%08d INFO module-%d request %d took %d ms for user %x\n", n, int(rand()*40), int(rand()*1e6), int(rand()*900), int(rand()*1e9) }' \
    > "$src/text/log$i.txt"
done
# Binaries: the machine's own programs and libraries, up to about 90 MiB.
mkdir -p "$src/bin"
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +20k -size -8M 2>/dev/null | sort > "$work/binaries.txt"
total=0
while read -r f; do
  [ "$total" -gt $((90 * 1024 * 1024)) ] && break
  cp "$f" "$src/bin/" 2>/dev/null && total=$((total + $(stat -c %s "$f")))
done < "$work/binaries.txt"
# Already compressed: random data in picture- and archive-sized files.
mkdir -p "$src/media"
for i in $(seq 1 30); do head -c $((1500 * 1024 + i * 7777)) /dev/urandom > "$src/media/photo$i.jpg"; done
# Many small files.
mkdir -p "$src/small"
awk -v dir="$src/small" 'BEGIN { srand(7); for (n = 0; n < 6000; n++) {
    d = sprintf("%s/d%02d", dir, n % 40); if (n < 40) system("mkdir -p " d);
    f = sprintf("%s/f%05d.cfg", d, n); lines = 10 + int(rand() * 120);
    for (l = 0; l < lines; l++) printf "key%d = value %d %x\n", l, int(rand()*1e6), n * l > f; close(f) } }'
# A few large files: a database-like binary and a big text.
mkdir -p "$src/large"
head -c $((16 * 1024 * 1024)) /dev/urandom | od -An -tx4 -w16 -v | head -c $((40 * 1024 * 1024)) > "$src/large/data.db" || true
cat "$src"/bin/* "$src"/bin/* | head -c $((40 * 1024 * 1024)) > "$src/large/bundle.bin" || true
echo "compressing with zip -P"
(cd "$src" && zip -qr -P "$password" "$work/package.zip" .)
fi
size_mib=$(du -sm "$src" | cut -f1)
files=$(find "$src" -type f | wc -l)
archive_mib=$(( $(stat -c %s "$work/package.zip") / 1024 / 1024 ))

# The Windows build, in a Wine prefix of its own made once for all rounds.
wine_exe=""
if [ -n "$win" ] && [ -f "$win/tools/pkgextract/pkgextract.exe" ] && command -v wine >/dev/null; then
  wine_exe=$win/tools/pkgextract/pkgextract.exe
  wine_prefix=$work/wineprefix
  export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$wine_prefix wineboot -i >/dev/null 2>&1 || true
  winpath() { echo "Z:${1//\//\\}"; }
fi

declare -A best mem
names=()
measure() {  # measure <name> <command...>: one run into a fresh folder
  local name=$1; shift
  local t m
  [[ " ${names[*]} " == *" $name "* ]] || names+=("$name")
  rm -rf "$work/out"; mkdir -p "$work/out"; sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "$name failed"; return 1; }
  read -r t m < "$work/time.txt"
  if [ -z "${best[$name]:-}" ] || awk "BEGIN { exit !($t < ${best[$name]}) }"; then best[$name]=$t; fi
  if [ -z "${mem[$name]:-}" ] || [ "$m" -gt "${mem[$name]}" ]; then mem[$name]=$m; fi
}
same_as_source() {  # same_as_source <name>: the last output is the source tree, byte for byte
  diff -rq "$src" "$work/out" >/dev/null || { echo "$1: output differs from the source"; exit 1; }
}

all="pkgextract, $cores cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "extracting ($runs rounds, the tools taking turns so the machine's load falls on all alike)"
for _ in $(seq 1 "$runs"); do
  measure "$all" "$pkgextract" "$work/package.zip" "$work/out" "$password"; same_as_source "$all"
  if [ "$cores" -gt 2 ]; then
    measure "pkgextract, 2 cores" taskset -c 0,1 "$pkgextract" "$work/package.zip" "$work/out" "$password"
    same_as_source "pkgextract, 2 cores"
  fi
  measure "pkgextract, 1 core" taskset -c 0 "$pkgextract" "$work/package.zip" "$work/out" "$password"
  same_as_source "pkgextract, 1 core"
  measure "unzip -P" unzip -q -P "$password" "$work/package.zip" -d "$work/out"
  measure "7z x -p" 7z x -y -p"$password" -o"$work/out" "$work/package.zip"
  measure "bsdtar" bsdtar --passphrase "$password" -xf "$work/package.zip" -C "$work/out"
  if [ -n "$wine_exe" ]; then
    measure "pkgextract.exe (Wine)" env WINEPREFIX="$wine_prefix" wine "$wine_exe" "$(winpath "$work/package.zip")" \
      "$(winpath "$work/out")" "$password"
    same_as_source "pkgextract.exe (Wine)"
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

fastest_peer=""
for name in "unzip -P" "7z x -p" bsdtar; do
  if [ -z "$fastest_peer" ] || awk "BEGIN { exit !(${best[$name]} < ${best[$fastest_peer]}) }"; then fastest_peer=$name; fi
done
echo
echo "package: $size_mib MiB in $files files, archive $archive_mib MiB (zip -P, deflate); $cores cores; best of $runs"
echo "speed: the fastest peer's time ($fastest_peer) over the tool's time (2.00 = twice as fast)"
printf "%-26s %10s %16s %14s\n" tool "time (s)" "speed vs peer" "peak RSS (MiB)"
for name in "${names[@]}"; do
  printf "%-26s %10.2f %16.2f %14.1f\n" "$name" "${best[$name]}" \
    "$(awk "BEGIN { print ${best[$fastest_peer]} / ${best[$name]} }")" "$(awk "BEGIN { print ${mem[$name]} / 1024 }")"
done
if [ -n "$win" ]; then
  for exe in "$win"/src/controller/setup.exe "$win"/setup.exe; do
    [ -f "$exe" ] && { echo "setup.exe: $(stat -c %s "$exe") bytes ($(( $(stat -c %s "$exe") / 1024 )) KiB, limit 512 KiB)"; break; }
  done
fi
