#!/usr/bin/env bash
# make bench: package extraction against unzip, 7-Zip and bsdtar.
# Builds an optimised pkgextract (its own folder, no sanitizers), generates a
# package of at least 300 MiB of mixed content under build/, encrypts it with
# `zip -P`, extracts it RUNS times with each tool into a fresh folder and
# prints the best wall time, the ratio to pkgextract and the peak memory.
# Everything generated is removed at the end.
set -euo pipefail
native=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
build=$(dirname "$native")
runs=${RUNS:-3}
password=415263
work=$build/bench-extract
release=$build/bench-release

# KEEP_DATA=1 keeps the generated package for the next run (while tuning).
cleanup() { [ -n "${KEEP_DATA:-}" ] || rm -rf "$work"; }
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

declare -A best mem
measure() {  # measure <name> <command...>: one run into a fresh folder
  local name=$1; shift
  local t m
  rm -rf "$work/out"; mkdir -p "$work/out"; sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "$name failed"; return 1; }
  read -r t m < "$work/time.txt"
  if [ -z "${best[$name]:-}" ] || awk "BEGIN { exit !($t < ${best[$name]}) }"; then best[$name]=$t; fi
  if [ -z "${mem[$name]:-}" ] || [ "$m" -gt "${mem[$name]}" ]; then mem[$name]=$m; fi
}

echo "extracting ($runs rounds, the tools taking turns so the machine's load falls on all alike)"
measure pkgextract "$pkgextract" "$work/package.zip" "$work/out" "$password"
diff -rq "$src" "$work/out" >/dev/null || { echo "pkgextract output differs from the source"; exit 1; }
for _ in $(seq 1 "$runs"); do
  measure pkgextract "$pkgextract" "$work/package.zip" "$work/out" "$password"
  measure "pkgextract, one thread" env PKGEXTRACT_ONE_THREAD=1 "$pkgextract" "$work/package.zip" "$work/out" "$password"
  measure "unzip -P" unzip -q -P "$password" "$work/package.zip" -d "$work/out"
  measure "7z x -p" 7z x -y -p"$password" -o"$work/out" "$work/package.zip"
  measure "bsdtar" bsdtar --passphrase "$password" -xf "$work/package.zip" -C "$work/out"
done

echo
echo "package: $size_mib MiB in $files files, archive $archive_mib MiB (zip -P, deflate); $(nproc) cores; best of $runs"
printf "%-24s %10s %18s %14s\n" tool "time (s)" "time / pkgextract" "peak RSS (MiB)"
for name in pkgextract "pkgextract, one thread" "unzip -P" "7z x -p" bsdtar; do
  printf "%-24s %10.2f %18.2f %14.1f\n" "$name" "${best[$name]}" \
    "$(awk "BEGIN { print ${best[$name]} / ${best[pkgextract]} }")" "$(awk "BEGIN { print ${mem[$name]} / 1024 }")"
done
