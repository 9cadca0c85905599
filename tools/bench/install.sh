#!/usr/bin/env bash
# make bench: a silent installation of a 300 MiB package under Wine from the
# reference server on loopback, split by the install log's time stamps into
# the download, the extraction and the registration; then the same package
# carried by the setup program (packed with setup-pack), and what each
# installation leaves in its install folder against the product's own size;
# then what the transaction costs: the same package installed again over the
# first (every file replaced, the former ones kept aside until the end), and
# the package with its last entry damaged, over that installation and into an
# empty folder, each rolled back (time, and the most disk the folder took).
set -euo pipefail
native=$1 win=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
case $native in /*) ;; *) native=$root/$native ;; esac
case $win in /*) ;; *) win=$root/$win ;; esac
work=$(dirname "$native")/bench-install
trap 'rm -rf "$work"' EXIT
rm -rf "$work" && mkdir -p "$work/product/media" "$work/product/docs" "$work/product/icons" "$work/files"

echo "generating a package of 300+ MiB of mixed content"
cp "$win/tests/win32/e2e/quorix.exe" "$work/product/quorix.exe"
for i in 1 2 3 4; do head -c $((56 << 20)) /dev/urandom > "$work/product/media/clip$i.bin"; done
python3 - "$work/product" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = "install window picture viewer folder package extract register product setup".split()
for i in range(1500):  # text: compressible
    with open(os.path.join(root, "docs", f"page{i:04}.txt"), "w") as f:
        f.write(" ".join(rng.choice(words) for _ in range(4000)))
for i in range(4000):  # small binaries
    with open(os.path.join(root, "icons", f"icon{i:04}.bin"), "wb") as f:
        f.write(os.urandom(rng.randint(512, 8192)))
PY
(cd "$work/product" && zip -q -r -P 415263 "$work/files/velmora_win.zip" .)
echo "package: $(du -sm "$work/product" | cut -f1) MiB in $(find "$work/product" -type f | wc -l) files," \
     "archive $(( $(stat -c %s "$work/files/velmora_win.zip") >> 20 )) MiB"
# The same package with a byte of its last entry's data flipped: its CRC fails last.
cp "$work/files/velmora_win.zip" "$work/files/damaged.zip"
"$root/tools/damage_last_entry.py" "$work/files/damaged.zip" >/dev/null
cp "$win/src/controller/setup.exe" "$work/Velmora_setup_abc.exe"
"$native/tools/setup-pack/setup-pack" --stub "$win/src/controller/setup.exe" --config "$root/resources/config.json" \
  --package "$work/files/velmora_win.zip" -o "$work/Velmora_offline_abc.exe" >/dev/null

cat > "$work/run.sh" <<'RUN'
set -u
work=$1 native=$2
"$native/tools/vendor-server/vendor_server" --files "$work/files" --ver 3.1.0 \
  --url "http://127.0.0.1:{port}/files/velmora_win.zip" > "$work/server.out" 2>&1 &
server=$!
for i in $(seq 100); do port=$(sed -n 's/^port //p' "$work/server.out"); [ -n "$port" ] && break; sleep 0.05; done
start=$(date +%s.%N)
http_proxy=http://127.0.0.1:$port wine "$work/Velmora_setup_abc.exe" /s 'dir=C:\bench' '/log=C:\bench.log' >/dev/null 2>&1
echo "exit code $?, $(echo "$(date +%s.%N) - $start" | bc) s in all (Wine start-up included)"
start=$(date +%s.%N)
http_proxy=http://127.0.0.1:$port wine "$work/Velmora_offline_abc.exe" /s 'dir=C:\offline' '/log=C:\offline.log' >/dev/null 2>&1
rc=$?
echo "with the package in the setup program ($(( $(stat -c %s "$work/Velmora_offline_abc.exe") >> 20 )) MiB):" \
     "exit code $rc, $(echo "$(date +%s.%N) - $start" | bc) s in all"
kill $server
tr -d '\r' < "$WINEPREFIX/drive_c/bench.log" > "$work/install.log"
mib() { echo $(( $(du -sb "$1" | cut -f1) >> 20 )); }
for run in bench offline; do
  folder=$WINEPREFIX/drive_c/$run/Velmora
  echo "  install folder (C:\\$run): $(mib "$folder") MiB for $(mib "$work/product") MiB of product," \
       "unin.exe $(( $(stat -c %s "$folder/unin.exe") >> 10 )) KiB"
done

# transacted NAME PACKAGE FOLDER: a silent installation of PACKAGE into C:\FOLDER,
# the folder's size sampled while it runs; its log goes to $work/NAME.log.
transacted() {
  local name=$1 package=$2 folder=$3 peak=0 size rc
  "$native/tools/vendor-server/vendor_server" --files "$work/files" --ver 3.1.0 \
    --url "http://127.0.0.1:{port}/files/$package" > "$work/server.out" 2>&1 &
  server=$!
  for i in $(seq 100); do port=$(sed -n 's/^port //p' "$work/server.out"); [ -n "$port" ] && break; sleep 0.05; done
  http_proxy=http://127.0.0.1:$port wine "$work/Velmora_setup_abc.exe" /s "dir=C:\\$folder" "/log=C:\\$name.log" \
    >/dev/null 2>&1 &
  local setup=$!
  while kill -0 $setup 2>/dev/null; do
    size=$(du -sb "$WINEPREFIX/drive_c/$folder" 2>/dev/null | cut -f1)
    [ "${size:-0}" -gt "$peak" ] && peak=$size
    sleep 0.5
  done
  wait $setup
  rc=$?
  kill $server
  tr -d '\r' < "$WINEPREFIX/drive_c/$name.log" > "$work/$name.log"
  echo "$name: exit code $rc, the folder at most $((peak >> 20)) MiB, now $(mib "$WINEPREFIX/drive_c/$folder") MiB"
}
transacted again velmora_win.zip bench
transacted damaged damaged.zip bench
transacted fresh damaged.zip fresh
RUN
"$root/tools/wine-session.sh" "$work/wineprefix" -- bash "$work/run.sh" "$work" "$native"

python3 - "$work/install.log" <<'PY'
import re, sys
from datetime import datetime
stamps = {}
for line in open(sys.argv[1], encoding="utf-8"):
    t = datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
    text = line[25:]
    for key, marker in (("start", "install: started"), ("address", "install: download address"),
                        ("downloaded", "install: download done"), ("extracted", "install: extraction done"),
                        ("registered", "install: registration done"), ("end", "exit:")):
        if text.startswith(marker) and key not in stamps:
            stamps[key] = t
    if text.startswith("install: extraction done") or text.startswith("install: download done"):
        print("  " + text.strip())
span = lambda a, b: (stamps[b] - stamps[a]).total_seconds()
print(f"download {span('address', 'downloaded'):.2f} s, extraction {span('downloaded', 'extracted'):.2f} s, "
      f"registration {span('extracted', 'registered'):.2f} s; from the click to the end {span('start', 'end'):.2f} s")
PY

# What the transaction costs, from the logs of the three runs after the first.
python3 - "$work" <<'PY'
import os, re, sys
work = sys.argv[1]
def lines(name):
    return [l.rstrip("\n")[25:] for l in open(os.path.join(work, name + ".log"), encoding="utf-8")]
for name, what in (("again", "the same package again over the installation"),
                   ("damaged", "the damaged package over the installation, rolled back"),
                   ("fresh", "the damaged package into an empty folder, rolled back")):
    print(f"  {what}:")
    for l in lines(name):
        if re.match(r"install: (extraction|complete:|rolled back:|rolling back)", l):
            print("    " + l)
PY
