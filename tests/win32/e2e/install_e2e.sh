#!/usr/bin/env bash
# The real setup program under Wine against the reference vendor server: a
# silent installation and what it leaves, every failure reason and its exit
# code, what other programs planted or hold where the installer works, and a
# run with the window clicked through its pages.
# Usage: install_e2e.sh SETUP_EXE PRODUCT_EXE URLREC_EXE NATIVE_BUILD WORK_DIR CLOSER_EXE
set -u
export E2E_STUB=$1 E2E_PRODUCT=$2 E2E_URLREC=$3 E2E_NATIVE=$4 E2E_WORK=$5 E2E_CLOSER=$6
here=$(cd "$(dirname "$0")" && pwd)
export E2E_ROOT=$(cd "$here/../../.." && pwd)
rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK/files" "$E2E_WORK/shots"
. "$here/e2e_lib.sh"
trap 'server_stop; [ -n "${E2E_SETUP_PID:-}" ] && kill "$E2E_SETUP_PID" 2>/dev/null' EXIT
# holds_nothing DIR: DIR is missing or empty.
holds_nothing() { [ -z "$(ls -A "$1" 2>/dev/null)" ]; }

# ---- the test product ----
mkdir -p "$E2E_WORK/product" "$E2E_WORK/broken"
cp "$E2E_PRODUCT" "$E2E_WORK/product/quorix.exe"
printf '@echo off\r\necho after-install %%~dp0> C:\\e2e\\after-install.txt\r\n' > "$E2E_WORK/product/install.bat"
mkdir -p "$E2E_WORK/product/data" && echo "sample data" > "$E2E_WORK/product/data/readme.txt"
make_package "$E2E_WORK/product" "$E2E_WORK/files/velmora_win.zip"
make_package "$E2E_WORK/product" "$E2E_WORK/files/other-password.zip" other
package_url="http://127.0.0.1:{port}/files/velmora_win.zip"

machine_prepare
sample=$(config_with '"OpenWebsiteAfterInstall": "http://www.velmora.example/thanks?v=[Version]&from=[from]"')
make_setup plain "$sample"
plain=$E2E_SETUP
echo "config data" > "$E2E_WORK/plain/config.dat"

# ---- a silent installation ----
machine_reset
server_start --url "$package_url" --ver 3.1.0
run_setup "$plain" /s
check "silent installation: exit code 0" eq "$E2E_EXIT" 0
for f in quorix.exe install.bat data/readme.txt unin.exe config.dat; do
  check "  $f in the install directory" exists "$E2E_INSTALL_UNIX/$f"
done
check "  unin.exe is the setup program" cmp -s "$E2E_INSTALL_UNIX/unin.exe" "$plain"
values=$(reg_values "$E2E_UNINSTALL_KEY" 32)
main="\"$E2E_INSTALL_DIR\\quorix.exe\""
check "  uninstall entry, 32-bit view: exact values" eq "$(grep -v '^EstimatedSize=' <<<"$values" | sort)" "$(sort <<EOV
DisplayName=Velmora看图
DisplayIcon=$main
UninstallString=$E2E_INSTALL_DIR\\unin.exe
DisplayVersion=3.1.0
Publisher= 
ExePath=$main
QuietUninstallString="$E2E_INSTALL_DIR\\unin.exe" /s
InstallLocation=$E2E_INSTALL_DIR
InstallDate=$(date +%Y%m%d)
NoModify=dword:00000001
NoRepair=dword:00000001
EOV
)"
check "  the estimated size in KiB" grep -qE '^EstimatedSize=dword:0*[1-9a-f][0-9a-f]*$' <<<"$values"
check "  nothing in the 64-bit view" eq "$(reg_values "$E2E_UNINSTALL_KEY" 64)" ""
check "  desktop link" exists "$E2E_DESKTOP_UNIX/Velmora看图.lnk"
check "  Start-menu link" exists "$E2E_PROGRAMS_UNIX/Velmora/Velmora看图.lnk"
check "  Start-menu uninstall link" exists "$E2E_PROGRAMS_UNIX/Velmora/卸载软件.lnk"
wait_for_file "$E2E_C/e2e/after-install.txt"
check "  the after-install script ran in the install directory" \
  eq "$(tr -d '\r' < "$E2E_C/e2e/after-install.txt" | sed 's/ *$//')" "after-install $E2E_INSTALL_DIR\\"
wait_for_file "$E2E_C/e2e/product.txt"
check "  the product started: command line and folder" \
  eq "$(tr -d '\r' < "$E2E_C/e2e/product.txt")" "$(printf '"%s\\quorix.exe" "" \t%s' "$E2E_INSTALL_DIR" "$E2E_INSTALL_DIR")"
log="$E2E_TEMP_UNIX/velmora_win_install.log"
check "  the log ends with the exit code" has "$log" "exit: window closed, code 0"
check "  the log holds no password" bash -c "! grep -q 415263 '$log'"
api_requests > "$E2E_WORK/silent.requests"
device=$(sed -n 's/.*device_code=\([^&]*\).*/\1/p' "$E2E_WORK/silent.requests" | head -1)
report="source=abc&device_code=$device&kid="
check "  four API requests, the version from soft_down in the last" eq "$(sort "$E2E_WORK/silent.requests")" "$(sort <<EOR
/api/report/preinstall?soft_id=velmora_win&curr_ver=2.0.1.4&$report
/api/report/install?soft_id=velmora_win&curr_ver=2.0.1.4&$report
/api/config/soft_down?soft_id=velmora_win&source=abc
/api/report/event?soft_id=velmora_win&curr_ver=3.1.0&source=abc&device_code=$device&event_id=install_end&kid=
EOR
)"
check "  pre-install first, soft_down before the end report, the end report last" \
  eq "$(sed -n '1p;$p' "$E2E_WORK/silent.requests" | cut -d'?' -f1 | tr '\n' ' ')" "/api/report/preinstall /api/report/event "
server_stop

# ---- every failure reason through the server ----
# failure NAME EXIT_CODE REASON ERR SETUP SERVER_OPTIONS...: a silent run,
# which never waits for an answer.
failure() {
  local name=$1 code=$2 reason=$3 err=$4 exe=$5; shift 5
  machine_reset
  server_start "$@"
  run_setup "$exe" /s
  check "$name: exit code $code" eq "$E2E_EXIT" "$code"
  check "$name: reported as $reason with error $err" requested "&reason=$reason&err=$err&proc=&kid="
  server_stop
}
failure "no download address" 6 GetSoftDownloadInfo 0 "$plain" --code 1
check "  silent: no question, three more requests by itself" eq "$(grep -c soft_down "$E2E_RECORDS")" 5
failure "empty download address" 7 url_empty 0 "$plain" --url ""
failure "download fails" 8 download_zip_fail 0 "$plain" --url "http://127.0.0.1:{port}/status/404"
failure "wrong package password" 10 unzip_failed 0 "$plain" --url "http://127.0.0.1:{port}/files/other-password.zip"
check "  nothing of it in the install directory" holds_nothing "$E2E_INSTALL_UNIX"
check "  no package left in the temporary folder" absent "$E2E_TEMP_UNIX/velmora_win.zip"

nostart=$(config_with '"RunAsAdmin": false, "MainProg": "missing.exe"')
make_setup nostart "$nostart"
failure "main program does not start" 11 run_exe_failed 2 "$E2E_SETUP" --url "$package_url"

# The address comes on the third request: the installer lets itself through
# the firewall and asks again; then silently it tries again by itself after a
# pause, with the window the user is asked and answers yes once.
machine_reset
server_start --url "$package_url" --ver 3.1.0 --soft-down-fail-first 2
run_setup "$plain" /s
check "address on the third request, silent: installed without a question (exit 0)" eq "$E2E_EXIT" 0
check "  three address requests" eq "$(api_requests | grep -c soft_down)" 3
server_stop
machine_reset
rm -f "$E2E_C/e2e/product.txt"
server_start --url "$package_url" --ver 3.1.0 --soft-down-fail-first 2
start_setup "$plain"
if find_window 620 408 30; then
  click_at 314 331
  if find_named "警告" 30; then press_key y; else check "address on the third request, window: the question" false; fi
  wait_for_file "$E2E_C/e2e/product.txt" 30
  find_window 620 408 5 && click_at 302 338
  wait_setup
  check "address on the third request, window: installed after one yes (exit 0)" eq "$E2E_EXIT" 0
  check "  three address requests" eq "$(api_requests | grep -c soft_down)" 3
else
  check "address on the third request, window: the main window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
server_stop

# An embedded package that cannot be written (the Windows folder's Temp, where
# the run's own folder goes, is a file): the damaged-package notice, only
# logged in a silent run.
make_setup embedded "$sample" --package "$E2E_WORK/files/velmora_win.zip"
machine_reset
mv "$E2E_C/windows/temp" "$E2E_C/windows/temp.saved" && touch "$E2E_C/windows/temp"
server_start --url "$package_url"
run_setup "$E2E_SETUP" /s
rm -f "$E2E_C/windows/temp" && mv "$E2E_C/windows/temp.saved" "$E2E_C/windows/temp"
check "embedded package not writable: exit code 5" eq "$E2E_EXIT" 5
check "  the notice is in the log, not on the screen" \
  has "$E2E_TEMP_UNIX/velmora_win_install.log" "message (silent, not shown): 资源不存在,安装包已损坏!"
check "  reported as CreateResFile" requested "&reason=CreateResFile&err=0&proc=&kid="
check "  no address asked" bash -c "! grep -q soft_down '$E2E_RECORDS'"
server_stop

# ---- what other programs planted or hold where the installer works ----
ls_held() { ls "$E2E_C"/windows/temp/ws*/velmora_win.zip 2>/dev/null; }

# Libraries under the names of system ones beside setup.exe, preferred to
# Wine's own: the control program, which imports WinHTTP, loads the planted
# one; setup.exe loads none of them and installs.
make_setup planted "$sample"
plant "$E2E_WORK/planted"
cp "$E2E_PLANTPROBE" "$E2E_WORK/planted/plantprobe.exe"
rm -f "$E2E_C/e2e/planted.txt"
WINEDLLOVERRIDES="$(planted_overrides)" wine "$E2E_WORK/planted/plantprobe.exe" >/dev/null 2>&1
check "planted libraries: a program importing WinHTTP loads the planted one (the control)" \
  has "$E2E_C/e2e/planted.txt" "plantprobe.exe"
rm -f "$E2E_C/e2e/planted.txt"
machine_reset
server_start --url "$package_url" --ver 3.1.0
WINEDLLOVERRIDES="$(planted_overrides)" run_setup "$E2E_SETUP" /s
check "planted libraries: installed (exit 0)" eq "$E2E_EXIT" 0
check "  setup.exe loaded none of them" bash -c "! grep -v plantprobe '$E2E_C/e2e/planted.txt' 2>/dev/null | grep -q ."
server_stop

# Links at the package's old place and at the log's name, pointing at a file of
# the user's; the configuration asks for the old package place to be deleted.
machine_reset
echo precious > "$E2E_C/e2e/victim.txt"
ln -s "$E2E_C/e2e/victim.txt" "$E2E_TEMP_UNIX/velmora_win.zip"
ln -s "$E2E_C/e2e/victim.txt" "$E2E_TEMP_UNIX/velmora_win_install.log"
oldplace=$(config_with "\"ConfigFileDeletedBeforeInstall\": \"C:\\\\users\\\\$E2E_USER\\\\Temp\\\\velmora_win.zip\"")
make_setup oldplace "$oldplace"
server_start --url "$package_url" --ver 3.1.0
run_setup "$E2E_SETUP" /s
check "planted links: installed (exit 0)" eq "$E2E_EXIT" 0
check "  the file they point at is unchanged" eq "$(cat "$E2E_C/e2e/victim.txt")" precious
check "  the links are still there" bash -c "[ -L '$E2E_TEMP_UNIX/velmora_win.zip' ] && [ -L '$E2E_TEMP_UNIX/velmora_win_install.log' ]"
rm -f "$E2E_TEMP_UNIX/velmora_win_install.log"
ln -s "$E2E_C/e2e/victim.txt" "$E2E_C/e2e/planted.log"
run_setup "$E2E_SETUP" /s '/log=C:\e2e\planted.log'
check "/log= naming a link: installed (exit 0)" eq "$E2E_EXIT" 0
check "  the file it points at is unchanged" eq "$(cat "$E2E_C/e2e/victim.txt")" precious
check "  the log went to its usual place and says why" \
  has "$E2E_TEMP_UNIX/velmora_win_install.log" "log: C:\e2e\planted.log not written: a link there or on the way leads elsewhere"
rm -f "$E2E_C/e2e/planted.log" "$E2E_TEMP_UNIX/velmora_win.zip"
server_stop

# While a slowed download runs: the package is in a folder of the run's own,
# another program cannot write to it, and a second run of the product ends at
# once (silent: 16; with the window: 0), leaving the first one's log alone.
machine_reset
server_start --url "http://127.0.0.1:{port}/files/velmora_win.zip?rate=20000" --ver 3.1.0
start_setup "$plain" /s
for i in $(seq 150); do [ -n "$(ls_held)" ] && break; sleep 0.1; done
held=$(ls_held | head -1)
check "held package: in a folder of the run's own below the Windows folder" test -n "$held"
wine "$E2E_TRYWRITE" "$(winepath -w "$held" 2>/dev/null)" >/dev/null 2>&1
check "  another program can neither write nor delete it" test $? -eq 0
second_started=$(date +%s)
run_setup "$plain" /s
check "  a second silent run ends at once with 16" eq "$E2E_EXIT" 16
check "  saying why in a log of its own" has "$E2E_TEMP_UNIX/velmora_win_busy.log" "another installation or uninstallation of velmora_win is running"
run_setup "$plain"
check "  a second run with the window ends with 0" eq "$E2E_EXIT" 0
check "  both within seconds" test $(( $(date +%s) - second_started )) -lt 20
wait_setup
check "  the first run installed (exit 0)" eq "$E2E_EXIT" 0
check "  its log is its own" bash -c "grep -q 'exit: window closed, code 0' '$E2E_TEMP_UNIX/velmora_win_install.log' && ! grep -q 'another installation' '$E2E_TEMP_UNIX/velmora_win_install.log'"
check "  no package and no folder of the run left" absent "$(dirname "$held")"
server_stop

# An existing install directory other accounts can write (mode 777 reads as
# "Everyone: modify" under Wine) is not used; the same folder for its owner only is.
machine_reset
rm -rf "$E2E_C/open" && mkdir -p "$E2E_C/open/Velmora" && chmod 777 "$E2E_C/open/Velmora"
server_start --url "$package_url" --ver 3.1.0
run_setup "$plain" /s 'dir=C:\open'
check "folder others can write: refused with 15" eq "$E2E_EXIT" 15
check "  nothing installed there" absent "$E2E_C/open/Velmora/quorix.exe"
check "  the log says why" has "$E2E_TEMP_UNIX/velmora_win_install.log" "is not used for the installation: other accounts can write in it"
chmod 755 "$E2E_C/open/Velmora"
run_setup "$plain" /s 'dir=C:\open'
check "the same folder for its owner only: installed (exit 0)" eq "$E2E_EXIT" 0
run_setup "$E2E_C/open/Velmora/unin.exe" /s
rm -rf "$E2E_C/open"
server_stop

# ---- signed packages ----
# The vendor's key is stamped into the program; the reference server signs its
# answers with it, or stands in for an attacker on the path.
pack="$E2E_NATIVE/tools/setup-pack/setup-pack"
"$pack" keygen -o "$E2E_WORK/vendor" >/dev/null
"$pack" keygen -o "$E2E_WORK/stranger" >/dev/null
key_id=$(openssl pkey -pubin -in "$E2E_WORK/vendor.pub" -outform DER | sha256sum | cut -c1-16)
make_setup signed "$sample" --package-key "$E2E_WORK/vendor.pub"
signed=$E2E_SETUP
for kind in evil old; do
  cp -r "$E2E_WORK/product" "$E2E_WORK/$kind" && echo "$kind" > "$E2E_WORK/$kind/$kind.txt"
  make_package "$E2E_WORK/$kind" "$E2E_WORK/files/$kind.zip"
done
evil_url="http://127.0.0.1:{port}/files/evil.zip"

machine_reset
server_start --url "$package_url" --ver 3.1.0 --sign-key "$E2E_WORK/vendor.key"
run_setup "$signed" /s
check "signed installation: exit code 0" eq "$E2E_EXIT" 0
check "  the product is installed" exists "$E2E_INSTALL_UNIX/quorix.exe"
check "  the log names the key and what it vouched for" \
  has "$log" "install: package signed with key $key_id: version 3.1.0, $(stat -c %s "$E2E_WORK/files/velmora_win.zip") bytes"
check "  the uninstall entry has the signed version" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32 | sed -n 's/^DisplayVersion=//p')" 3.1.0
server_stop

# attack NAME REASON LOG_TEXT SERVER_OPTIONS...: the signed installation above
# stays; the attacker's package must not reach the install directory.
attack() {
  local name=$1 reason=$2 says=$3; shift 3
  server_start "$@"
  run_setup "$signed" /s
  check "$name: exit code 8" eq "$E2E_EXIT" 8
  check "  reported as $reason" requested "&reason=$reason&err=0&proc=&kid="
  check "  nothing of it extracted" absent "$E2E_INSTALL_UNIX/evil.txt"
  check "  nor the old package" absent "$E2E_INSTALL_UNIX/old.txt"
  check "  no package left in the temporary folder" absent "$E2E_TEMP_UNIX/velmora_win.zip"
  check "  the log says why" has "$log" "$says"
  check "  the installed product stays" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32 | sed -n 's/^DisplayVersion=//p')" 3.1.0
  cp "$log" "$E2E_WORK/attack-$reason-$RANDOM.log"
  server_stop
}
attack "another package with its right SHA-256, unsigned" zip_signature_invalid \
  'package signature refused: the answer carries no "signature"' --url "$evil_url" --ver 3.1.0 --package-hash
attack "a signature of another product" zip_signature_invalid \
  'verifies under none of the 1 package keys for "velmora_win"' \
  --url "$evil_url" --ver 3.1.0 --sign-key "$E2E_WORK/vendor.key" --sign-soft-id other_win
attack "a signature with another key" zip_signature_invalid "verifies under none of the 1 package keys" \
  --url "$evil_url" --ver 3.1.0 --sign-key "$E2E_WORK/stranger.key"
attack "the real package's signed values, another package served" zip_hash_mismatch "were expected" \
  --url "$evil_url" --ver 3.1.0 --sign-key "$E2E_WORK/vendor.key" --sign-file velmora_win.zip
attack "a valid signature of an older version" zip_version_older \
  "package version 3.0.0 is older than the installed version 3.1.0; refused" \
  --url "http://127.0.0.1:{port}/files/old.zip" --ver 3.0.0 --sign-key "$E2E_WORK/vendor.key"

# A product whose configuration allows downgrades takes the older package.
downgrade=$(config_with '"AllowDowngrade": true')
make_setup downgrade "$downgrade" --package-key "$E2E_WORK/vendor.pub"
server_start --url "http://127.0.0.1:{port}/files/old.zip" --ver 3.0.0 --sign-key "$E2E_WORK/vendor.key"
run_setup "$E2E_SETUP" /s
check "AllowDowngrade: the older signed version installs (exit 0)" eq "$E2E_EXIT" 0
check "  its files are in place" exists "$E2E_INSTALL_UNIX/old.txt"
check "  the log says it was allowed" has "$log" "allowed by AllowDowngrade"
server_stop

# With the window: the failure message, then the customer-service page.
machine_reset
rm -f "$E2E_C/e2e/urls.txt"
server_start --url "$evil_url" --ver 3.1.0 --package-hash
start_setup "$signed"
if find_window 620 408 30; then
  click_at 314 331
  if find_window 442 192 30; then
    shot "$E2E_WORK/shots/signature-refused.png" 442 192
    click_at 228 164
  else
    echo "     no failure message"
  fi
  wait_setup
  check "window: a refused signature ends with exit code 8" eq "$E2E_EXIT" 8
  check "  the customer-service page opened after the message" has "$E2E_C/e2e/urls.txt" "/t.php?act=insterr_cs&name=velmora_win"
else
  check "window: the main window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
server_stop

# A program without keys keeps working as before, and says so.
machine_reset
server_start --url "$package_url" --ver 3.1.0 --sign-key "$E2E_WORK/vendor.key"
run_setup "$plain" /s
check "no package key: the installation goes ahead (exit 0)" eq "$E2E_EXIT" 0
check "  the log says the package is not signed" has "$log" "install: package not signed"
server_stop

# ---- with the window ----
# Main window 620 x 408; "一键安装" at 314,331; the options arrow at 514,387;
# the close button at 600,14; "安装完成" at 302,338. Dialogs 442 x 192 (yes 231,163;
# no 364,163) and 440 x 192 (open 231,163; reinstall 362,163).
machine_reset
rm -f "$E2E_C/e2e/urls.txt"
server_start --url "http://127.0.0.1:{port}/files/velmora_win.zip?rate=100000" --ver 3.1.0
start_setup "$plain"
if find_window 620 408 30; then
  main_x=$E2E_X main_y=$E2E_Y
  shot "$E2E_WORK/shots/install.png"
  click_at 514 387
  check "window: the options arrow uncovers the install path (height 484)" find_window 620 484 5
  shot "$E2E_WORK/shots/install-options.png" 620 484
  click_at 514 387
  find_window 620 408 5
  click_at 600 14
  if find_window 442 192 10; then
    shot "$E2E_WORK/shots/exit-question.png" 442 192
    click_at 364 163
  fi
  check "window: answering no to the exit question keeps the window" find_window 620 408 5
  click_at 314 331
  sleep 1
  shot "$E2E_WORK/shots/progress.png"
  for i in $(seq 150); do
    [ -s "$E2E_C/e2e/product.txt" ] && break
    sleep 0.2
  done
  sleep 0.5
  shot "$E2E_WORK/shots/finish.png"
  click_at 302 338
  wait_setup
  check "window: installed and left with the finish button (exit 0)" eq "$E2E_EXIT" 0
  check "window: the finish page opened the website with version and source" \
    has "$E2E_C/e2e/urls.txt" "http://www.velmora.example/thanks?v=3.1.0&from=abc"
else
  check "window: the main window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi

# ---- closed from outside while the installation runs ----
# closer MARKER close|queryend: once the log holds MARKER, posts WM_CLOSE to the
# installer's window, or asks it whether the session may end (C:\e2e\queryend.txt).
cp "$E2E_CLOSER" "$E2E_C/e2e/closer.exe"
install_log="C:\\users\\$E2E_USER\\Temp\\velmora_win_install.log"
closer() { wine 'C:\e2e\closer.exe' "$install_log" "$1" "$2" >/dev/null 2>&1; }
# What a stopped installation must not leave.
nothing_registered() {
  check "  exit code 2" eq "$E2E_EXIT" 2
  check "  no uninstall entry" eq "$(reg_values "$E2E_UNINSTALL_KEY" 32)" ""
  check "  no uninstaller in the install directory" absent "$E2E_INSTALL_UNIX/unin.exe"
  check "  no desktop link" absent "$E2E_DESKTOP_UNIX/Velmora看图.lnk"
  check "  the product did not start" absent "$E2E_C/e2e/product.txt"
  check "  the end of the run reported" requested "event_id=install_end"
  check "  no failure reported" bash -c "! grep -q install_fail '$E2E_RECORDS'"
  check "  the log says where it stopped" has "$E2E_TEMP_UNIX/velmora_win_install.log" "stopped between two steps"
}
slow_url="http://127.0.0.1:{port}/files/velmora_win.zip?rate=20000"

# With the window, during a slowed download: the session may not end, and a
# close request asks the exit question; yes stops the installation.
machine_reset
rm -f "$E2E_C/e2e/queryend.txt" "$E2E_C/e2e/product.txt"
server_start --url "$slow_url" --ver 3.1.0
start_setup "$plain"
if find_window 620 408 30; then
  click_at 314 331
  closer "install: package size" queryend
  check "closed during the download: the session is asked to wait" eq "$(tr -d '\r\n' < "$E2E_C/e2e/queryend.txt" 2>/dev/null)" 0
  closer "install: package size" close
  if find_window 442 192 20; then
    shot "$E2E_WORK/shots/close-question.png" 442 192
    click_at 231 163
  else
    check "closed during the download: the exit question appears" false
  fi
  wait_setup
  nothing_registered
else
  check "closed during the download: the main window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
server_stop

# Silently, during a slowed download (taskkill without /f, a deployment tool
# giving up): nobody to ask, the installation stops.
machine_reset
rm -f "$E2E_C/e2e/product.txt"
server_start --url "$slow_url" --ver 3.1.0
start_setup "$plain" /s
closer "install: package size" close
wait_setup
echo "silent, closed during the download:"
nothing_registered
server_stop

# With the window, during the extraction of a large package.
mkdir -p "$E2E_WORK/large"
cp -r "$E2E_WORK/product/." "$E2E_WORK/large/"
head -c $((64 << 20)) /dev/urandom > "$E2E_WORK/large/data/large.bin"
make_package "$E2E_WORK/large" "$E2E_WORK/files/large.zip"
machine_reset
rm -f "$E2E_C/e2e/product.txt"
server_start --url "http://127.0.0.1:{port}/files/large.zip" --ver 3.1.0
start_setup "$plain"
if find_window 620 408 30; then
  click_at 314 331
  closer "install: record unin.dat opened" close
  if find_window 442 192 30; then
    click_at 231 163
  else
    check "closed during the extraction: the exit question appears" false
  fi
  wait_setup
  echo "closed during the extraction:"
  nothing_registered
  check "  what came out is gone again" holds_nothing "$E2E_INSTALL_UNIX"
  check "  the log says what the rollback did" has "$E2E_TEMP_UNIX/velmora_win_install.log" "install: rolled back: "
else
  check "closed during the extraction: the main window appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
server_stop
rm -rf "$E2E_WORK/large" "$E2E_WORK/files/large.zip"

server_start --url "$package_url" --ver 3.1.0

# The close button at the top right, the exit question answered yes, the end of the run.
leave_with_the_close_button() {
  click_at 600 14
  find_window 442 192 10 && click_at 231 163
  wait_setup
}

# An install path that is not a full one: refused at once.
machine_reset
run_setup "$plain" /s 'dir=Apps'
check "relative install path, silent: exit code 17" eq "$E2E_EXIT" 17
check "  nothing reported as an installation" bash -c "! grep -q '/api/report/install?' '$E2E_RECORDS'"
start_setup "$plain" 'dir=Apps'
if find_window 620 484 30; then
  shot "$E2E_WORK/shots/install-path-refused.png" 620 484
  click_at 314 331
  check "relative install path, window: the install button waits" find_window 620 484 3
  leave_with_the_close_button
  check "  left without installing: exit code 2" eq "$E2E_EXIT" 2
else
  check "relative install path, window: the path row is shown" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi

machine_reset
run_setup "$plain" /s

# A second run finds the installation: "打开软件" starts it and ends the installer.
rm -f "$E2E_C/e2e/product.txt"
start_setup "$plain"
if find_window 440 192 30; then
  shot "$E2E_WORK/shots/already-installed.png" 440 192
  click_at 231 163
  wait_setup
  check "second run: opening the installed product ends with 0" eq "$E2E_EXIT" 0
  wait_for_file "$E2E_C/e2e/product.txt"
  check "  the installed product started" has "$E2E_C/e2e/product.txt" "$E2E_INSTALL_DIR\\quorix.exe"
else
  check "second run: the already-installed dialog appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi

# "重新安装软件" goes on to the install page; leaving it there is a cancellation.
start_setup "$plain"
if find_window 440 192 30; then
  click_at 362 163
  check "third run: reinstalling shows the install page" find_window 620 408 10
  leave_with_the_close_button
  check "  leaving before installing: exit code 2" eq "$E2E_EXIT" 2
else
  check "third run: the already-installed dialog appears" false
  kill "$E2E_SETUP_PID" 2>/dev/null
fi
server_stop

echo
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
