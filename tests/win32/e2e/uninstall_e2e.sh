#!/usr/bin/env bash
# The installed uninstaller under Wine: through its window and quietly, with
# a running product, an after-uninstall script, a data folder, start with
# Windows by value and by service, a folder shared with other files, a data
# folder configured as the whole of AppData, libraries planted beside it, a
# data folder that is a link, and an install directory whose name holds what
# the command interpreter would read as its own.
# Usage: uninstall_e2e.sh SETUP_EXE PRODUCT_EXE URLREC_EXE SERVICE_EXE NATIVE_BUILD WORK_DIR
set -u
export E2E_STUB=$1 E2E_PRODUCT=$2 E2E_URLREC=$3 E2E_SERVICE=$4 E2E_NATIVE=$5 E2E_WORK=$6
here=$(cd "$(dirname "$0")" && pwd)
export E2E_ROOT=$(cd "$here/../../.." && pwd)
rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK/files" "$E2E_WORK/shots"
. "$here/e2e_lib.sh"
trap 'server_stop; rm -f "$E2E_C/e2e/stay"; [ -n "${E2E_SETUP_PID:-}" ] && kill "$E2E_SETUP_PID" 2>/dev/null' EXIT
empty_dir() { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }
# Windows processes under Wine show their Windows path as their command line.
running() { pgrep -f "^[A-Za-z]:.*$1" >/dev/null; }
stopped() { ! running "$1"; }
gone_within() {  # gone_within PATH SECONDS
  local i
  for i in $(seq $(($2 * 5))); do [ -e "$1" ] || return 0; sleep 0.2; done
  return 1
}

APPDATA_UNIX="$E2E_C/users/$E2E_USER/AppData/Roaming"

# ---- the test product, with its after-uninstall script and a service ----
mkdir -p "$E2E_WORK/product/data"
cp "$E2E_PRODUCT" "$E2E_WORK/product/quorix.exe"
cp "$E2E_SERVICE" "$E2E_WORK/product/velmora_svc.exe"
printf '@echo off\r\nrem nothing to do\r\n' > "$E2E_WORK/product/install.bat"
printf '@echo off\r\n"%%~dp0quorix.exe" /after-uninstall\r\n' > "$E2E_WORK/product/uninstall.bat"
echo "sample data" > "$E2E_WORK/product/data/readme.txt"
make_package "$E2E_WORK/product" "$E2E_WORK/files/velmora_win.zip"
machine_prepare
server_start --url "http://127.0.0.1:{port}/files/velmora_win.zip" --ver 3.1.0

full=$(config_with '"RunAtStartup": true, "AfterUninstallBat": "uninstall.bat",
  "ConfigPathForUinstall": "%appdata%\\velmora_win",
  "OpenWebsiteAfterUninstall": "http://www.velmora.example/bye?v=[version]"')
make_setup full "$full"

# install INSTALL_EXE ARGS...: a silent installation that must succeed.
install() {
  machine_reset
  run_setup "$@" /s
  [ "$E2E_EXIT" = 0 ] || echo "     the installation ended with $E2E_EXIT"
}

# ---- through the window ----
install "$E2E_SETUP"
mkdir -p "$APPDATA_UNIX/velmora_win/cache" "$APPDATA_UNIX/other"
echo "settings" > "$APPDATA_UNIX/velmora_win/settings.ini"
echo "cached" > "$APPDATA_UNIX/velmora_win/cache/x.bin"
echo "not ours" > "$APPDATA_UNIX/other/keep.txt"
touch "$E2E_C/e2e/stay"
wine "$E2E_INSTALL_DIR\\quorix.exe" >/dev/null 2>&1 &
sleep 2
check "window: the product runs before uninstalling" running 'quorix\.exe'
rm -f "$E2E_C/e2e/urls.txt" "$E2E_C/e2e/after-uninstall.txt" "$E2E_C/e2e/planted.txt"
: > "$E2E_RECORDS"
# Libraries under the names of system ones beside unin.exe, preferred to Wine's own.
plant "$E2E_INSTALL_UNIX"
WINEDLLOVERRIDES="$(planted_overrides)" start_setup "$E2E_INSTALL_UNIX/unin.exe"
# Main window 620 x 408: "卸载软件" at 290,325, "退出" at 302,332.
if find_window 620 408 30; then
  shot "$E2E_WORK/shots/uninstall.png"
  click_at 290 325
  sleep 0.5
  shot "$E2E_WORK/shots/uninstall-progress.png"
  wait_for_file "$E2E_C/e2e/after-uninstall.txt" 30
  sleep 2
  shot "$E2E_WORK/shots/uninstall-finish.png"
  click_at 302 332
  wait_setup
  check "window: left with the exit button (exit 0)" eq "$E2E_EXIT" 0
else
  check "window: the uninstaller's window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
rm -f "$E2E_C/e2e/stay"
check "window: the running product was stopped" stopped 'quorix\.exe'
check "  none of the libraries planted beside unin.exe was loaded" absent "$E2E_C/e2e/planted.txt"

check "  the after-uninstall script ran to its end before the files went" \
  eq "$(tr -d '\r' < "$E2E_C/e2e/after-uninstall.txt" 2>/dev/null)" "files present"
check "  uninstall entry gone (32-bit view)" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32)" ""
check "  start-up value gone" bash -c "! wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v velmora_win >/dev/null 2>&1"
check "  desktop link gone" absent "$E2E_DESKTOP_UNIX/Velmora看图.lnk"
check "  Start-menu link gone" absent "$E2E_PROGRAMS_UNIX/Velmora/Velmora看图.lnk"
check "  the uninstall link and the Start-menu folder stay" exists "$E2E_PROGRAMS_UNIX/Velmora/卸载软件.lnk"
check "  data folder emptied, kept" empty_dir "$APPDATA_UNIX/velmora_win"
check "  a neighbouring folder untouched" exists "$APPDATA_UNIX/other/keep.txt"
check "  the uninstall report carries the installed version" \
  requested "/api/report/uninstall?soft_id=velmora_win&curr_ver=3.1.0&source="
check "  the farewell page with the version filled in" has "$E2E_C/e2e/urls.txt" "http://www.velmora.example/bye?v=2.0.1.4"
check "  unin.exe deleted shortly after the end" gone_within "$E2E_INSTALL_UNIX/unin.exe" 30
check "  nothing left in the install directory" bash -c "[ ! -d '$E2E_INSTALL_UNIX' ] || [ -z \"\$(ls -A '$E2E_INSTALL_UNIX')\" ]"

# ---- quietly, with a service ----
service=$(config_with '"RunAtStartup": true, "StartupByService": true, "ServiceName": "VelmoraSvc",
  "ServiceDisplayName": "Velmora service", "ServiceExeFileName": "velmora_svc.exe"')
make_setup service "$service"
install "$E2E_SETUP"
check "quiet: the service was made at installation" bash -c "wine sc query VelmoraSvc 2>/dev/null | grep -q RUNNING"
: > "$E2E_RECORDS"
run_setup "$E2E_INSTALL_UNIX/unin.exe" /s
check "quiet: exit code 0" eq "$E2E_EXIT" 0
check "  the service is gone" bash -c "! wine sc query VelmoraSvc >/dev/null 2>&1"
check "  uninstall entry gone" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32)" ""
check "  the product's files gone" absent "$E2E_INSTALL_UNIX/quorix.exe"
check "  unin.exe deleted shortly after the end" gone_within "$E2E_INSTALL_UNIX/unin.exe" 30
check "  no installation was attempted" bash -c "! grep -q soft_down '$E2E_RECORDS'"

# ---- a folder that held other files ----
make_setup shared "$full"
machine_reset
rm -rf "$E2E_C/shared" && mkdir -p "$E2E_C/shared/Velmora/data"
echo "someone else's" > "$E2E_C/shared/Velmora/foreign.txt"
echo "theirs" > "$E2E_C/shared/Velmora/data/mine.txt"
run_setup "$E2E_SETUP" /s 'dir=C:\shared'
check "shared folder: installed (exit 0)" eq "$E2E_EXIT" 0
run_setup "$E2E_C/shared/Velmora/unin.exe" /s
check "shared folder: uninstalled (exit 0)" eq "$E2E_EXIT" 0
check "  the foreign file survives" exists "$E2E_C/shared/Velmora/foreign.txt"
check "  the foreign file in a shared sub-folder survives" exists "$E2E_C/shared/Velmora/data/mine.txt"
check "  the product's files are gone" absent "$E2E_C/shared/Velmora/quorix.exe"
check "  the product's file in the shared sub-folder is gone" absent "$E2E_C/shared/Velmora/data/readme.txt"

# ---- an installer that carries its package, signed ----
# Its uninstaller is the program without the package, signed by the same signer.
(cd "$E2E_WORK" &&
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=E2E Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" &&
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Velmora Test Signer" &&
  printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' > signer.ext &&
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
    -out signer.pem) >/dev/null 2>&1
offline_config=$(config_with '"RunAsAdmin": true')
mkdir -p "$E2E_WORK/big-product" && cp -r "$E2E_WORK/product/." "$E2E_WORK/big-product/"
head -c 4000000 /dev/urandom > "$E2E_WORK/big-product/data/media.bin"
make_package "$E2E_WORK/big-product" "$E2E_WORK/offline.zip"
make_setup offline "$offline_config" --package "$E2E_WORK/offline.zip" --sign-cert "$E2E_WORK/signer.pem" \
  --sign-key "$E2E_WORK/signer.key"
install "$E2E_SETUP"
unin="$E2E_INSTALL_UNIX/unin.exe"
check "offline: installed (exit 0)" eq "$E2E_EXIT" 0
check "  unin.exe is smaller than the setup program by the package" \
  [ "$(stat -c %s "$unin")" -lt $(( $(stat -c %s "$E2E_SETUP") - $(stat -c %s "$E2E_WORK/offline.zip") + 4096 )) ]
check "  unin.exe carries no package" \
  bash -c "! python3 '$E2E_ROOT/tests/win32/setuppack/resource_bytes.py' '$unin' FILE ZIPFILE >/dev/null 2>&1"
check "  unin.exe carries the configuration" \
  bash -c "python3 '$E2E_ROOT/tests/win32/setuppack/resource_bytes.py' '$unin' FILE CONFIGFILE | cmp -s - '$offline_config'"
verified() { osslsigncode verify -CAfile "$E2E_WORK/ca.pem" -in "$1" >/dev/null 2>&1; }
check "  unin.exe carries a valid signature" verified "$unin"
check "  the setup program's signature is valid too" verified "$E2E_SETUP"
run_setup "$unin" /s
check "offline: uninstalled by that unin.exe (exit 0)" eq "$E2E_EXIT" 0
check "  the product's files gone" absent "$E2E_INSTALL_UNIX/data/media.bin"
check "  uninstall entry gone" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32)" ""
check "  unin.exe deleted shortly after the end" gone_within "$unin" 30

# ---- a data folder configured as the whole of AppData ----
appdata=$(config_with '"ConfigPathForUinstall": "%appdata%"')
make_setup appdata "$appdata"
install "$E2E_SETUP"
run_setup "$E2E_INSTALL_UNIX/unin.exe" /s
check "AppData as data folder: entries left behind (exit 18)" eq "$E2E_EXIT" 18
check "  nothing in AppData touched" exists "$APPDATA_UNIX/other/keep.txt"
check "  the refusal is in the log" has "$E2E_TEMP_UNIX/velmora_win_uninstall.log" ": not emptied"

# ---- a data folder that is a link, and one that holds a link ----
make_setup linked "$full"
install "$E2E_SETUP"
rm -rf "$E2E_C/victim" && mkdir -p "$E2E_C/victim/inner" && echo "keep" > "$E2E_C/victim/inner/precious.txt"
rm -rf "$APPDATA_UNIX/velmora_win" && ln -s "$E2E_C/victim" "$APPDATA_UNIX/velmora_win"
run_setup "$E2E_INSTALL_UNIX/unin.exe" /s
check "data folder that is a link: uninstalled (exit 0)" eq "$E2E_EXIT" 0
check "  what it points at is untouched" eq "$(cat "$E2E_C/victim/inner/precious.txt" 2>/dev/null)" keep
check "  the log says why it was not entered" has "$E2E_TEMP_UNIX/velmora_win_uninstall.log" "reached through a link"
rm -f "$APPDATA_UNIX/velmora_win"
install "$E2E_SETUP"
mkdir -p "$APPDATA_UNIX/velmora_win" && echo "settings" > "$APPDATA_UNIX/velmora_win/settings.ini"
ln -s "$E2E_C/victim/inner" "$APPDATA_UNIX/velmora_win/cache"
run_setup "$E2E_INSTALL_UNIX/unin.exe" /s
check "data folder holding a link: uninstalled (exit 0)" eq "$E2E_EXIT" 0
check "  its own file is gone" absent "$APPDATA_UNIX/velmora_win/settings.ini"
check "  what the link points at is untouched" eq "$(cat "$E2E_C/victim/inner/precious.txt" 2>/dev/null)" keep
rm -rf "$APPDATA_UNIX/velmora_win" "$E2E_C/victim"

# ---- an install directory whose name holds ( ) & ^ @ ----
# The after-uninstall script is started as cmd /c ""<path>"": cmd keeps the
# quotes, so the name reaches it as it is.
make_setup odd "$full"
machine_reset
odd_base='C:\Program Files\Velmora (x86) & co ^ @home'
odd_unix="$E2E_C/Program Files/Velmora (x86) & co ^ @home/Velmora"
rm -f "$E2E_C/e2e/after-uninstall.txt"
run_setup "$E2E_SETUP" /s "dir=$odd_base"
check "odd folder name: installed (exit 0)" eq "$E2E_EXIT" 0
check "  into the folder as named" exists "$odd_unix/quorix.exe"
run_setup "$odd_unix/unin.exe" /s
check "  uninstalled (exit 0)" eq "$E2E_EXIT" 0
check "  the after-uninstall script ran, before the files went" \
  eq "$(tr -d '\r' < "$E2E_C/e2e/after-uninstall.txt" 2>/dev/null)" "files present"
check "  the product's files are gone" absent "$odd_unix/quorix.exe"
check "  unin.exe deleted shortly after the end" gone_within "$odd_unix/unin.exe" 30
rm -rf "$E2E_C/Program Files/Velmora (x86) & co ^ @home"
# ---- a copy of the uninstaller run from another folder ----
make_setup copied "$full"
install "$E2E_SETUP"
rm -rf "$E2E_C/elsewhere" && mkdir -p "$E2E_C/elsewhere/photos"
cp "$E2E_INSTALL_UNIX/unin.exe" "$E2E_C/elsewhere/unin.exe"
echo "precious" > "$E2E_C/elsewhere/photos/holiday.jpg"
echo "theirs" > "$E2E_C/elsewhere/notes.txt"
cp "$E2E_PRODUCT" "$E2E_C/elsewhere/quorix.exe"
run_setup "$E2E_C/elsewhere/unin.exe" /s
check "copied uninstaller: ends (exit 0)" eq "$E2E_EXIT" 0
check "  foreign files survive" exists "$E2E_C/elsewhere/photos/holiday.jpg"
check "  foreign files survive" exists "$E2E_C/elsewhere/notes.txt"
check "  the product's own file there goes" absent "$E2E_C/elsewhere/quorix.exe"
check "  the log says why" has "$E2E_TEMP_UNIX/velmora_win_uninstall.log" "only the product's own files"
rm -rf "$E2E_C/elsewhere"

server_stop
echo
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
