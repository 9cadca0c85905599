#!/usr/bin/env bash
# The installer's windows at 96, 144 and 192 dpi, in Chinese and in English:
# each window is its design size times the scale, its text is drawn at the
# scaled font (not a small window stretched), the keyboard works it (Tab,
# Enter, Esc, Alt+F4) and a screen reader reads its controls by name and role.
# A screenshot of every page and dialog goes to WORK_DIR/shots/<lang>-<dpi>-<page>.png.
# Usage: windows_e2e.sh SETUP_EXE PRODUCT_EXE URLREC_EXE GALLERY_EXE READERPROBE_EXE NATIVE_BUILD WORK_DIR
set -u
export E2E_STUB=$1 E2E_PRODUCT=$2 E2E_URLREC=$3 GALLERY=$4 READERPROBE=$5 E2E_NATIVE=$6 E2E_WORK=$7
here=$(cd "$(dirname "$0")" && pwd)
export E2E_ROOT=$(cd "$here/../../.." && pwd)
rm -rf "$E2E_WORK" && mkdir -p "$E2E_WORK/files" "$E2E_WORK/shots"
. "$here/e2e_lib.sh"
. "$E2E_ROOT/tests/win32/ui/gallery_lib.sh"
trap 'server_stop; [ -n "${E2E_SETUP_PID:-}" ] && kill "$E2E_SETUP_PID" 2>/dev/null' EXIT
shots=$E2E_WORK/shots
# How many times further the caption drawn at a resolution must be from the
# 96-dpi one enlarged than two ways of enlarging are from each other.
STRETCH_FACTOR=4
# The window's client area is the design size times the scale, give or take a pixel.
E2E_SIZE_SLACK=1
# Each run says its language itself.
E2E_LANG=

mkdir -p "$E2E_WORK/product"
cp "$E2E_PRODUCT" "$E2E_WORK/product/quorix.exe"
echo "sample data" > "$E2E_WORK/product/readme.txt"
make_package "$E2E_WORK/product" "$E2E_WORK/files/velmora_win.zip"
machine_prepare
make_setup plain "$E2E_ROOT/resources/config.json"
plain=$E2E_SETUP

# The names a screen reader reads, per language.
names() {
  if [ "$1" = zh ]; then
    INSTALL="一键安装" CLOSE="关闭" NO="否" FINISH="安装完成" UNINSTALL="卸载软件" EXIT="退出" OPTIONS="自定义安装"
  else
    INSTALL="Install now" CLOSE="Close" NO="No" FINISH="Finish" UNINSTALL="Uninstall" EXIT="Exit" OPTIONS="Custom install"
  fi
}

probe() { wine "$READERPROBE" 2>/dev/null | tr -d '\r' > "$E2E_WORK/probe.txt"; }
read_as() {  # read_as ROLE NAME [STATES]: the last probe read that element, in those states
  local found state
  found=$(awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n { print "found " $3; exit }' "$E2E_WORK/probe.txt")
  [ -n "$found" ] || return 1
  for state in ${3:-}; do [[ " $found " == *" $state "* ]] || return 1; done
}

# Keys go to the window under the pointer (there is no window manager): a
# spot of the last window found where the pointer changes nothing.
point_at_window() { xdotool mousemove $((E2E_X + $(px 300))) $((E2E_Y + $(px 70))); sleep 0.3; }
keys() { point_at_window; xdotool key "$@"; sleep 0.6; }
click_design() { xdotool mousemove $((E2E_X + $(px "$1"))) $((E2E_Y + $(px "$2"))); sleep 0.3; xdotool click 1; sleep 0.5; }

# changed_pixels A B X Y W H: how many pixels of the rectangle differ.
changed_pixels() {
  convert "$1" -crop "$5x$6+$3+$4" +repage "$E2E_WORK/a.png"
  convert "$2" -crop "$5x$6+$3+$4" +repage "$E2E_WORK/b.png"
  compare -metric AE "$E2E_WORK/a.png" "$E2E_WORK/b.png" null: 2>&1 | cut -d' ' -f1
}
ge() { [ "$1" -ge "$2" ]; }
gone() {  # gone WIDTH HEIGHT: no window of that size is left within 10 seconds
  local i E2E_WIN E2E_X E2E_Y E2E_W E2E_H
  for i in $(seq 10); do find_window "$1" "$2" 1 || return 0; sleep 0.5; done
  return 1
}

main_window() { find_window "$(px 620)" "$(px "${1:-408}")" "${2:-20}"; }

for dpi in 96 144 192; do
  set_dpi "$dpi"
  for lang in zh en; do
    names "$lang"
    at="$lang $dpi dpi"
    machine_reset
    rm -f "$E2E_C/e2e/product.txt"
    # Slow enough that the progress page is still there a second after Enter.
    server_start --url "http://127.0.0.1:{port}/files/velmora_win.zip?rate=20000" --ver 3.1.0
    start_setup "$plain" "/lang=$lang"
    if ! main_window 408 30; then
      check "$at: the main window is $(px 620)x$(px 408)" false
      kill "$E2E_SETUP_PID" 2>/dev/null; wait_setup; server_stop; continue
    fi
    check "$at: the main window is $(px 620)x$(px 408) (${E2E_W}x${E2E_H})" true
    point_at_window
    shot "$shots/$lang-$dpi-install.png" "$E2E_W" "$E2E_H"
    probe
    check "$at: read as \"$INSTALL, button\", the default and focused" read_as button "$INSTALL" "focused default"
    check "$at: read as \"$OPTIONS, button\"" read_as button "$OPTIONS"
    check "$at: read as \"$CLOSE, button\"" read_as button "$CLOSE"
    keys Escape
    if find_window "$(px 442)" "$(px 192)" 10; then
      check "$at: Esc shows the exit question" true
      shot "$shots/$lang-$dpi-exit-question.png" "$E2E_W" "$E2E_H"
      probe
      check "$at: the question's \"$NO\" is its default button" read_as button "$NO" "focused default"
      keys Return
      check "$at: Enter on \"$NO\" keeps the window" main_window 408 5
      check "$at:   and the question is gone" gone "$(px 442)" "$(px 192)"
    else
      check "$at: Esc shows the exit question" false
    fi
    if [ "$dpi" = 96 ]; then
      keys alt+F4
      check "$at: Alt+F4 asks the exit question too" find_window "$(px 442)" "$(px 192)" 10
      keys Escape
      main_window 408 5
    fi
    click_design 514 387
    if main_window 484 5; then
      check "$at: the window opened for the options stays on the screen" \
        [ $((E2E_Y + E2E_H)) -le "$(xdotool getdisplaygeometry | cut -d' ' -f2)" ]
      shot "$shots/$lang-$dpi-install-options.png" "$E2E_W" "$E2E_H"
      click_design 514 387
      main_window 408 5
    else
      check "$at: the options open the window to $(px 484)" false
    fi
    # Tab goes round the stops (the options arrow, the close button) to the
    # install button, and shows where the focus is.
    for i in 1 2 3 4; do
      keys Tab
      probe
      read_as button "$INSTALL" "focused" && break
    done
    check "$at: Tab reaches \"$INSTALL\"" read_as button "$INSTALL" "focused"
    shot "$E2E_WORK/tabbed.png" "$E2E_W" "$E2E_H"
    check "$at:   with its focus mark" \
      ge "$(changed_pixels "$shots/$lang-$dpi-install.png" "$E2E_WORK/tabbed.png" "$(px 214)" "$(px 307)" "$(px 200)" "$(px 48)")" 40
    # Enter on the focused install button starts the installation.
    keys Return
    sleep 1
    shot "$shots/$lang-$dpi-progress.png" "$E2E_W" "$E2E_H"
    wait_for_file "$E2E_C/e2e/product.txt" 60
    check "$at: Enter on \"$INSTALL\" installed the product" exists "$E2E_C/e2e/product.txt"
    sleep 0.5
    shot "$shots/$lang-$dpi-finish.png" "$E2E_W" "$E2E_H"
    probe
    check "$at: the finish page reads \"$FINISH, button\"" read_as button "$FINISH" "default"
    keys Return
    wait_setup
    check "$at: Enter on \"$FINISH\" ends the installation (exit 0)" eq "$E2E_EXIT" 0

    # Again: the installation is found; "reinstall" (Esc), then leave (是 by Shift+Tab, Enter).
    start_setup "$plain" "/lang=$lang"
    if find_window "$(px 440)" "$(px 192)" 30; then
      point_at_window
      shot "$shots/$lang-$dpi-already-installed.png" "$E2E_W" "$E2E_H"
      keys Escape
      main_window 408 10 && keys Escape
      find_window "$(px 442)" "$(px 192)" 10 && keys shift+Tab Return
      wait_setup
      check "$at: leaving from the keyboard: exit code 2" eq "$E2E_EXIT" 2
    else
      check "$at: the already-installed dialog is $(px 440)x$(px 192)" false
      kill "$E2E_SETUP_PID" 2>/dev/null; wait_setup
    fi

    # The uninstaller, from the keyboard.
    start_setup "$E2E_INSTALL_UNIX/unin.exe" "/lang=$lang"
    if main_window 408 30; then
      point_at_window
      shot "$shots/$lang-$dpi-uninstall.png" "$E2E_W" "$E2E_H"
      probe
      check "$at: the uninstall page reads \"$UNINSTALL, button\"" read_as button "$UNINSTALL" "default"
      keys Return
      sleep 3
      shot "$shots/$lang-$dpi-uninstalled.png" "$E2E_W" "$E2E_H"
      probe
      check "$at: the last page reads \"$EXIT, button\"" read_as button "$EXIT" "default"
      keys Return
      wait_setup
      check "$at: uninstalled from the keyboard (exit 0)" eq "$E2E_EXIT" 0
    else
      check "$at: the uninstaller's window appears" false
      kill "$E2E_SETUP_PID" 2>/dev/null; wait_setup
    fi
    server_stop

    # The message box, from the gallery.
    if gallery_start "$GALLERY" msgbox "$E2E_WORK" "$lang"; then
      check "$at: the message box is $(px 442)x$(px 192)" eq "${G_W}x${G_H}" "$(px 442)x$(px 192)"
      xdotool mousemove $((G_X + $(px 200))) $((G_Y + $(px 125)))
      sleep 0.3
      gallery_shot "$shots/$lang-$dpi-message.png"
      xdotool key Escape
      gallery_stop
    else
      check "$at: the message box shows" false
    fi
  done
done

# Without /lang= the user's interface language decides: Chinese for a Chinese
# locale, English for any other.
set_dpi 96
server_start --url "http://127.0.0.1:{port}/files/velmora_win.zip"
for locale in zh_CN.UTF-8 C.UTF-8; do
  machine_reset
  LC_ALL=$locale start_setup "$plain" 2>/dev/null  # bash warns of a locale it does not know; Wine knows it
  expected=$([ "$locale" = C.UTF-8 ] && echo en || echo zh)
  if main_window 408 30; then
    keys Escape
    find_window "$(px 442)" "$(px 192)" 10 && keys shift+Tab Return
  fi
  wait_setup
  check "a user of locale $locale gets language $expected" \
    has "$E2E_TEMP_UNIX/velmora_win_install.log" ", language $expected"
done
server_stop

# Sharp, not stretched: the install button's caption at 144 and 192 dpi stands
# as high as its font scaled, and is not the 96-dpi picture enlarged.
difference() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'; }
caption_height() {  # caption_height PICTURE DPI: rows of the white caption inside the button
  local E2E_DPI=$2
  convert "$1" -crop "$(px 184)x$(px 32)+$(px 222)+$(px 315)" +repage -colorspace Gray -threshold 85% \
    -trim -format '%h' info: 2>/dev/null
}
for lang in zh en; do
  base="$shots/$lang-96-install.png"
  [ -f "$base" ] || continue
  h96=$(caption_height "$base" 96)
  for dpi in 144 192; do
    native="$shots/$lang-$dpi-install.png"
    [ -f "$native" ] || continue
    E2E_DPI=$dpi
    h=$(caption_height "$native" "$dpi")
    want=$(( (h96 * dpi + 48) / 96 ))
    check "$lang $dpi dpi: the caption is ${h} px high, the 96-dpi ${h96} scaled is ${want}" \
      bash -c "[ $((h - want)) -le 2 ] && [ $((want - h)) -le 2 ]"
    convert "$base" -crop 184x32+222+315 +repage -resize "$(px 184)x$(px 32)!" "$E2E_WORK/enlarged.png"
    convert "$native" -crop "$(px 184)x$(px 32)+$(px 222)+$(px 315)" +repage "$E2E_WORK/drawn.png"
    # Two ways of enlarging differ this much; a picture drawn anew differs far more.
    convert "$base" -crop 184x32+222+315 +repage -filter Triangle -resize "$(px 184)x$(px 32)!" "$E2E_WORK/bilinear.png"
    rmse=$(difference "$E2E_WORK/drawn.png" "$E2E_WORK/enlarged.png")
    between=$(difference "$E2E_WORK/bilinear.png" "$E2E_WORK/enlarged.png")
    check "$lang $dpi dpi: the caption is drawn anew, not enlarged (difference $rmse; enlargements differ by $between)" \
      python3 -c "import sys; sys.exit(0 if float('$rmse') > $STRETCH_FACTOR * float('$between') else 1)"
  done
done

echo
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
