# Helpers of the end-to-end runs (sourced by the tests and the demo): the
# reference server, per-product setup programs made with the packer, the
# machine's state under Wine, and the installer's windows driven with xdotool.
# Needs WINEPREFIX (and DISPLAY for windows) from tools/wine-session.sh, and
# E2E_NATIVE (the native build), E2E_WORK (a scratch folder).

E2E_USER=$(id -un)
E2E_C="$WINEPREFIX/drive_c"
E2E_LOCAL="C:\\users\\$E2E_USER\\AppData\\Local"
E2E_INSTALL_DIR="$E2E_LOCAL\\Velmora"
E2E_INSTALL_UNIX="$E2E_C/users/$E2E_USER/AppData/Local/Velmora"
E2E_TEMP_UNIX="$E2E_C/users/$E2E_USER/Temp"
E2E_DESKTOP_UNIX="$E2E_C/users/$E2E_USER/Desktop"
E2E_PROGRAMS_UNIX="$E2E_C/users/$E2E_USER/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
E2E_UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\velmora_win'
E2E_SERVER_PID=""
failures=0

# ---- checks ----

check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
eq() { [ "$1" = "$2" ] || { echo "     expected: $2"; echo "     got:      $1"; return 1; }; }
has() { grep -qF -- "$2" "$1" 2>/dev/null; }
exists() { [ -e "$1" ]; }
absent() { [ ! -e "$1" ]; }
requested() { api_requests > "$E2E_WORK/requests.txt"; has "$E2E_WORK/requests.txt" "$1"; }

# ---- the reference vendor server ----

server_start() {  # server_start [server options...] -> E2E_PORT, E2E_RECORDS
  server_stop
  E2E_RECORDS="$E2E_WORK/records.jsonl"
  : > "$E2E_RECORDS"
  local out="$E2E_WORK/server.out"
  # Emptied here, not by the redirection below: that happens in the new
  # process, and until then the loop would read the previous server's port.
  : > "$out"
  "$E2E_NATIVE/tools/vendor-server/vendor_server" --record "$E2E_RECORDS" --files "$E2E_WORK/files" "$@" > "$out" 2>&1 &
  E2E_SERVER_PID=$!
  local i
  for i in $(seq 100); do
    E2E_PORT=$(sed -n 's/^port //p' "$out")
    [ -n "$E2E_PORT" ] && return 0
    sleep 0.05
  done
  echo "e2e: the reference server did not start: $(cat "$out")" >&2
  return 1
}

server_stop() {
  if [ -n "$E2E_SERVER_PID" ]; then kill "$E2E_SERVER_PID" 2>/dev/null; wait "$E2E_SERVER_PID" 2>/dev/null; fi
  E2E_SERVER_PID=""
}

# The API requests the server received, "path?query" a line.
api_requests() { python3 -c 'import json,sys
for l in open(sys.argv[1]): r=json.loads(l); print(r["path"]+"?"+r["query"])' "$E2E_RECORDS"; }

# ---- products ----

# make_package DIR ZIP [PASSWORD]: the product's files as the vendor zips them.
make_package() {
  local dir=$1 zip=$2 password=${3:-415263}
  rm -f "$zip"
  (cd "$dir" && zip -q -r -P "$password" "$zip" .)
}

# make_setup NAME CONFIG [packer options...] -> $E2E_WORK/NAME/Velmora_setup_abc.exe
make_setup() {
  local name=$1 config=$2; shift 2
  mkdir -p "$E2E_WORK/$name"
  E2E_SETUP="$E2E_WORK/$name/Velmora_setup_abc.exe"
  "$E2E_NATIVE/tools/setup-pack/setup-pack" --stub "$E2E_STUB" --config "$config" "$@" -o "$E2E_SETUP" >/dev/null
}

# config_with JSON_MEMBERS -> a configuration file: the sample's with these members replaced.
config_with() {
  local file="$E2E_WORK/config-$RANDOM$RANDOM.json"
  python3 - "$E2E_ROOT/resources/config.json" "$1" "$file" <<'PY'
import json, sys
config = json.load(open(sys.argv[1], encoding="utf-8"))
config.update(json.loads("{" + sys.argv[2] + "}"))
json.dump(config, open(sys.argv[3], "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PY
  echo "$file"
}

# ---- the machine ----

# Puts back what an installation changes, so every run starts from the same machine.
machine_reset() {
  wine reg delete "$E2E_UNINSTALL_KEY" /reg:32 /f >/dev/null 2>&1
  wine reg delete "$E2E_UNINSTALL_KEY" /reg:64 /f >/dev/null 2>&1
  wine reg delete 'HKCU\Software\velmora_win' /f >/dev/null 2>&1
  rm -rf "$E2E_INSTALL_UNIX" "$E2E_PROGRAMS_UNIX/Velmora" "$E2E_C/e2e/"*.txt
  rm -rf "$E2E_TEMP_UNIX/velmora_win.zip" "$E2E_TEMP_UNIX/velmora_win_install.log" "$E2E_TEMP_UNIX/velmora_win_busy.log"
  rm -f "$E2E_DESKTOP_UNIX/"Velmora*
}

# Shell opens of web addresses go to a recorder instead of a browser.
machine_prepare() {
  mkdir -p "$E2E_C/e2e"
  cp "$E2E_URLREC" "$E2E_C/e2e/urlrec.exe"
  wine reg add 'HKCR\http\shell\open\command' /ve /t REG_SZ /d '"C:\e2e\urlrec.exe" "%1"' /f >/dev/null 2>&1
  wineserver -w
}

# The session's Windows speaks English; the runs are a Chinese user's unless
# E2E_LANG says otherwise (empty: none forced, the user's language decides).
E2E_LANG=${E2E_LANG-zh}

# run_setup EXE ARGS... -> E2E_EXIT; the API host is reached through the server as proxy.
run_setup() {
  local exe=$1; shift
  http_proxy="http://127.0.0.1:$E2E_PORT" timeout 120 wine "$exe" "$@" ${E2E_LANG:+/lang=$E2E_LANG} >/dev/null 2>&1
  E2E_EXIT=$?
}

# start_setup EXE ARGS...: in the background -> E2E_SETUP_PID
start_setup() {
  local exe=$1; shift
  http_proxy="http://127.0.0.1:$E2E_PORT" timeout 300 wine "$exe" "$@" ${E2E_LANG:+/lang=$E2E_LANG} >/dev/null 2>&1 &
  E2E_SETUP_PID=$!
}

# set_dpi DPI: the display's resolution for the programs started from now on.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  E2E_DPI=$1
}
E2E_DPI=96
# px N: a length of the design (96 dpi) in pixels of the display.
px() { echo $(( ($1 * E2E_DPI + 48) / 96 )); }

# wait_setup -> E2E_EXIT (waits up to 60 s)
wait_setup() {
  local i
  for i in $(seq 300); do kill -0 "$E2E_SETUP_PID" 2>/dev/null || break; sleep 0.2; done
  wait "$E2E_SETUP_PID" 2>/dev/null
  E2E_EXIT=$?
}

wait_for_file() {  # wait_for_file UNIX_PATH [SECONDS]
  local i
  for i in $(seq $((${2:-20} * 5))); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}

# reg_values KEY VIEW(32|64): the key's values as NAME=DATA lines (texts as they
# are, exported so that no code page stands in the way); nothing when there is no key.
reg_values() {
  local file="$E2E_WORK/export.reg"
  rm -f "$file"
  wine reg export "$1" "$(winepath -w "$file")" "/reg:$2" /y >/dev/null 2>&1 || return 0
  python3 - "$file" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16").replace("\r\n", "\n")
for name, value in re.findall(r'^"((?:[^"\\]|\\.)*)"=(.*)$', text, re.M):
    unescape = lambda t: re.sub(r'\\(.)', r'\1', t)
    if value.startswith('"'):
        value = unescape(value[1:-1])
    print(unescape(name) + "=" + value)
PY
}

# ---- planted libraries ----

# Libraries a Windows program may load besides those it imports: its own
# (WinHTTP, the desktop window manager) and those the system's libraries pull
# in. The planted library takes each of these names. Not version.dll: Wine's
# own user32 imports it, so Wine resolves it beside the program before the
# program's first instruction (Windows' user32 does not; no KnownDLL does).
E2E_PLANTED_NAMES="winhttp dwmapi uxtheme userenv wtsapi32 cryptbase bcrypt crypt32 dnsapi iphlpapi jsproxy
  mpr msimg32 propsys windowscodecs actxprxy hnetcfg profapi sspicli secur32 netapi32 wininet urlmon winmm dbghelp"

plant() {  # plant DIR: the planted library under every name in DIR
  local name
  for name in $E2E_PLANTED_NAMES; do cp "$E2E_PLANTED" "$1/$name.dll"; done
}

# The planted names preferred to Wine's own wherever a program looks for them.
planted_overrides() { echo "mscoree,mshtml=;$(echo $E2E_PLANTED_NAMES | tr ' ' ',')=n,b"; }

# ---- windows ----

# find_window WIDTH HEIGHT [SECONDS] -> E2E_WIN, E2E_X, E2E_Y: a visible window of that
# size (within E2E_SIZE_SLACK pixels, none unless set).
find_window() {
  local i id geometry slack=${E2E_SIZE_SLACK:-0}
  for i in $(seq $((${3:-20} * 5))); do
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
      eval "$geometry"
      if [ $((WIDTH - $1)) -le "$slack" ] && [ $(($1 - WIDTH)) -le "$slack" ] &&
         [ $((HEIGHT - $2)) -le "$slack" ] && [ $(($2 - HEIGHT)) -le "$slack" ]; then
        E2E_WIN=$id E2E_X=$X E2E_Y=$Y E2E_W=$WIDTH E2E_H=$HEIGHT
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# find_named NAME [SECONDS] -> E2E_WIN: a visible window with this title.
find_named() {
  local i
  for i in $(seq $((${2:-20} * 5))); do
    E2E_WIN=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$E2E_WIN" ] && return 0
    sleep 0.2
  done
  return 1
}

click_at() {  # click_at X Y: window coordinates of the last window found
  xdotool mousemove $((E2E_X + $1)) $((E2E_Y + $2))
  sleep 0.3
  xdotool click 1
  sleep 0.3
}

# press_key KEY: to the last window found (the platform's message boxes).
press_key() {
  xdotool windowfocus "$E2E_WIN" 2>/dev/null
  sleep 0.3
  xdotool key --window "$E2E_WIN" "$1"
  sleep 0.3
}

shot() {  # shot FILE [W H]: the last window found
  local w=${2:-620} h=${3:-408}
  sleep 0.4
  import -window root -crop "${w}x${h}+${E2E_X}+${E2E_Y}" +repage "$1"
}
