#!/usr/bin/env bash
# Reinstalling under Wine: version 2 over a running version 1 (the product
# holding a file and a library of its folder from outside it, a helper
# running from inside it), a version 2 whose last entry is damaged, and a run
# killed half way through its extraction that the next run undoes first.
# Usage: upgrade_e2e.sh SETUP_EXE PRODUCT_EXE PLUGIN_DLL URLREC_EXE CLOSER_EXE NATIVE_BUILD WORK_DIR
set -u
export E2E_STUB=$1 E2E_PRODUCT=$2 E2E_PLUGIN=$3 E2E_URLREC=$4 E2E_CLOSER=$5 E2E_NATIVE=$6 E2E_WORK=$7
here=$(cd "$(dirname "$0")" && pwd)
export E2E_ROOT=$(cd "$here/../../.." && pwd)
rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK/files" "$E2E_WORK/shots"
. "$here/e2e_lib.sh"
trap 'server_stop; rm -f "$E2E_C/e2e/stay"; [ -n "${E2E_SETUP_PID:-}" ] && kill "$E2E_SETUP_PID" 2>/dev/null' EXIT
# Windows processes under Wine show their Windows path as their command line.
running() { pgrep -f "^[A-Za-z]:.*$1" >/dev/null; }
stopped() { ! running "$1"; }
running_anywhere() { pgrep -f "$1" >/dev/null; }
log="$E2E_TEMP_UNIX/velmora_win_install.log"
session_manager='HKLM\System\CurrentControlSet\Control\Session Manager'
journals='HKLM\Software\WebSetup\Journals'

# ---- two versions of the product ----
# make_version DIR TAG: every file of the version carries its tag.
make_version() {
  local dir=$1 tag=$2 f
  mkdir -p "$dir/data"
  cp "$E2E_PRODUCT" "$dir/quorix.exe"
  cp "$E2E_PRODUCT" "$dir/helper.exe"
  cp "$E2E_PLUGIN" "$dir/plugin.dll"
  # Bytes after a program's image change nothing of how it runs.
  for f in quorix.exe helper.exe plugin.dll; do printf '%s' "$tag" >> "$dir/$f"; done
  echo "$tag" > "$dir/data/held.txt"
  echo "$tag" > "$dir/data/readme.txt"
  echo "$tag" > "$dir/version.txt"
  printf '@echo off\r\n' > "$dir/install.bat"
}
make_version "$E2E_WORK/v1" v1
echo "only in v1" > "$E2E_WORK/v1/only-v1.txt"
make_version "$E2E_WORK/v2" v2
echo "new in v2" > "$E2E_WORK/v2/new-in-v2.txt"
make_package "$E2E_WORK/v1" "$E2E_WORK/files/v1.zip"
make_package "$E2E_WORK/v2" "$E2E_WORK/files/v2.zip"
# The last entry with data damaged in its middle: its CRC cannot match.
cp "$E2E_WORK/files/v2.zip" "$E2E_WORK/files/v2-damaged.zip"
damaged=$("$E2E_ROOT/tools/damage_last_entry.py" "$E2E_WORK/files/v2-damaged.zip")
mkdir -p "$E2E_WORK/large"
cp -r "$E2E_WORK/v2/." "$E2E_WORK/large/"
head -c $((64 << 20)) /dev/urandom > "$E2E_WORK/large/data/large.bin"
make_package "$E2E_WORK/large" "$E2E_WORK/files/v2-large.zip"

machine_prepare
cp "$E2E_PRODUCT" "$E2E_C/e2e/holder.exe"
cp "$E2E_CLOSER" "$E2E_C/e2e/closer.exe"
make_setup plain "$(config_with '"AfterUninstallBat": ""')"
setup_name=$(basename "$E2E_SETUP")

# What the system will do at the next restart: "source -> target" lines,
# paths without their "\??\" head, an empty target for a deletion.
pending_renames() {
  local file="$E2E_WORK/pending.reg"
  rm -f "$file"
  wine reg export "$session_manager" "$(winepath -w "$file")" /y >/dev/null 2>&1 || return 0
  python3 - "$file" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16").replace("\\\r\n  ", "")
m = re.search(r'"PendingFileRenameOperations"=hex\(7\):([0-9a-f,]*)', text)
if m:
    names = bytes(int(b, 16) for b in m.group(1).split(",") if b).decode("utf-16-le").split("\0")
    names = [n.replace("\\??\\", "").lstrip("!") for n in names]
    for source, target in zip(names[0::2], names[1::2]):
        if source: print(source + " -> " + target)
PY
}
clear_pending() { wine reg delete "$session_manager" /v PendingFileRenameOperations /f >/dev/null 2>&1; }
unix_path() { winepath -u "$1" 2>/dev/null; }
# tree_sums DIR: each file below DIR with its SHA-256.
tree_sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
journal_named() { wine reg query "$journals" /v velmora_win /reg:32 >/dev/null 2>&1; }
no_journal() { ! journal_named; }
no_aside_folder() { [ -z "$(find "$E2E_INSTALL_UNIX" -maxdepth 1 -name '~setup-rollback*')" ]; }

# install_version ZIP VERSION: a silent installation that must succeed.
install_version() {
  server_start --url "http://127.0.0.1:{port}/files/$1" --ver "$2"
  run_setup "$E2E_SETUP" /s
  server_stop
  [ "$E2E_EXIT" = 0 ] || echo "     installing $1 ended with $E2E_EXIT"
}

# ---- version 2 over a running version 1 ----
machine_reset
clear_pending
rm -f "$E2E_C/e2e/holding.txt"
touch "$E2E_C/e2e/stay"
install_version v1.zip 1.0
# The installation started the main program; a helper runs from the folder,
# and a program of the product outside it holds a file and has the library loaded.
wine "$E2E_INSTALL_DIR\\helper.exe" >/dev/null 2>&1 &
wine 'C:\e2e\holder.exe' /hold "$E2E_INSTALL_DIR" >/dev/null 2>&1 &
wait_for_file "$E2E_C/e2e/holding.txt" 30
check "running version 1: the holder holds its file and library" \
  eq "$(tr -d '\r\n' < "$E2E_C/e2e/holding.txt" 2>/dev/null)" "plugin, held.txt"
check "  the main program runs" running_anywhere 'quorix\.exe'
check "  the helper runs" running 'helper\.exe'
server_start --url "http://127.0.0.1:{port}/files/v2.zip" --ver 2.0
run_setup "$E2E_SETUP" /s
server_stop
# A Unix process's status keeps the low byte of the Windows exit code.
check "version 2 over it: exit code 3010 (194 through Wine)" eq "$E2E_EXIT" $((3010 % 256))
pending_renames > "$E2E_WORK/pending.txt"
cp "$log" "$E2E_WORK/upgrade-running.log"
# every_file_new: each file of version 2 is in place, or its new content
# waits aside and is moved onto it at the next restart.
every_file_new() {
  local f rel target ok=0 source
  while IFS= read -r -d '' f; do
    rel=${f#"$E2E_WORK/v2/"}
    target="$E2E_INSTALL_UNIX/$rel"
    cmp -s "$f" "$target" && continue
    source=$(grep -F -i -- " -> $E2E_INSTALL_DIR\\${rel//\//\\}" "$E2E_WORK/pending.txt" | head -1 | sed 's/ -> .*//')
    if [ -n "$source" ] && cmp -s "$f" "$(unix_path "$source")"; then
      echo "     $rel: replaced at the next restart"
    else
      echo "     $rel: neither version 2 nor waiting for the restart"
      ok=1
    fi
  done < <(find "$E2E_WORK/v2" -type f -print0)
  return $ok
}
check "  every file is version 2 or replaced at the next restart" every_file_new
check "  the held file keeps version 1 until then" eq "$(tr -d '\r' < "$E2E_INSTALL_UNIX/data/held.txt")" v1
check "  the loaded library was replaced now" cmp -s "$E2E_WORK/v2/plugin.dll" "$E2E_INSTALL_UNIX/plugin.dll"
check "  the helper of the folder was ended and replaced" cmp -s "$E2E_WORK/v2/helper.exe" "$E2E_INSTALL_UNIX/helper.exe"
check "  the holder outside the folder runs on" running 'e2e\\holder\.exe'
check "  version 1's own file is gone" absent "$E2E_INSTALL_UNIX/only-v1.txt"
check "  the uninstall entry names version 2" \
  eq "$(reg_values "$E2E_UNINSTALL_KEY" 32 | sed -n 's/^DisplayVersion=//p')" 2.0
check "  the log names the file in use" has "$log" "data\\held.txt is in use; its new content waits for the next restart"
check "  and why the exit code is 3010" has "$log" "install: files that were in use are replaced at the next restart"
check "  the run ends with it" has "$log" "exit: window closed, code 3010"
check "  no journal left" no_journal
rm -f "$E2E_C/e2e/stay"
for i in $(seq 50); do running 'e2e\\holder\.exe' || running 'quorix\.exe' || break; sleep 0.2; done
wineserver -w

# ---- a damaged version 2 over version 1 ----
machine_reset
clear_pending
install_version v1.zip 1.0
tree_sums "$E2E_INSTALL_UNIX" > "$E2E_WORK/v1.sums"
reg_values "$E2E_UNINSTALL_KEY" 32 > "$E2E_WORK/v1.entry"
server_start --url "http://127.0.0.1:{port}/files/v2-damaged.zip" --ver 2.0
run_setup "$E2E_SETUP" /s
check "a damaged version 2 ($damaged) over version 1: exit code 10" eq "$E2E_EXIT" 10
check "  reported as unzip_failed" requested "&reason=unzip_failed&err=0&proc=&kid="
server_stop
cp "$log" "$E2E_WORK/upgrade-damaged.log"
check "  the log names the entry" has "$log" "not extracted: "
check "  and what the rollback did" has "$log" "install: rolled back: "
tree_sums "$E2E_INSTALL_UNIX" > "$E2E_WORK/after-damaged.sums"
check "  version 1's files as they were, byte for byte" cmp -s "$E2E_WORK/v1.sums" "$E2E_WORK/after-damaged.sums"
check "  the uninstall entry unchanged" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32)" "$(cat "$E2E_WORK/v1.entry")"
check "  no journal left" no_journal
check "  nothing scheduled for a restart" eq "$(pending_renames)" ""
rm -f "$E2E_C/e2e/product.txt" "$E2E_C/e2e/holding.txt"
wine "$E2E_INSTALL_DIR\\quorix.exe" >/dev/null 2>&1
wine 'C:\e2e\holder.exe' /hold "$E2E_INSTALL_DIR" >/dev/null 2>&1
check "  version 1 still works: its program starts" has "$E2E_C/e2e/product.txt" "quorix.exe"
check "  and loads its library" eq "$(tr -d '\r\n' < "$E2E_C/e2e/holding.txt" 2>/dev/null)" "plugin, held.txt"

# ---- killed half way through the extraction, then run again ----
machine_reset
clear_pending
install_version v1.zip 1.0
tree_sums "$E2E_INSTALL_UNIX" > "$E2E_WORK/v1.sums"
server_start --url "http://127.0.0.1:{port}/files/v2-large.zip" --ver 2.0
rm -f "$log"
start_setup "$E2E_SETUP" /s
# Killed once a quarter of the large file has come out.
wine 'C:\e2e\closer.exe' "$E2E_INSTALL_DIR\\data\\large.bin" size:$((16 << 20)) kill "$setup_name" >/dev/null 2>&1
check "killed during the extraction: the kill found the installer" eq "$?" 0
wait_setup
server_stop
cp "$log" "$E2E_WORK/killed.log"
check "  it ended there" bash -c "! grep -q 'install: extraction done' '$E2E_WORK/killed.log'"
check "  its journal is named for the next run" journal_named
tree_sums "$E2E_INSTALL_UNIX" > "$E2E_WORK/killed.sums"
check "  version 1 is no longer whole" bash -c "! cmp -s '$E2E_WORK/v1.sums' '$E2E_WORK/killed.sums'"
server_start --url "http://127.0.0.1:{port}/files/v2.zip" --ver 2.0
run_setup "$E2E_SETUP" /s
server_stop
cp "$log" "$E2E_WORK/after-kill.log"
check "run again: exit code 0" eq "$E2E_EXIT" 0
check "  the journal was rolled back first" \
  eq "$(grep -o -m2 -E 'start: rolled back|install: started' "$log" | tr '\n' ' ')" "start: rolled back install: started "
check "  version 2 in place" eq "$(tr -d '\r' < "$E2E_INSTALL_UNIX/version.txt")" v2
check "  nothing of the killed run's package" absent "$E2E_INSTALL_UNIX/data/large.bin"
check "  no folder of replaced files" no_aside_folder
check "  no journal left" no_journal

echo
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
