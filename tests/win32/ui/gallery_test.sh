#!/usr/bin/env bash
# The skinned dialogs on real windows: what they show, how they end, how they
# move and how their buttons answer the pointer.
# Usage: gallery_test.sh GALLERY_EXE SHOT_DIR
set -u
exe=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/gallery_lib.sh"
mkdir -p "$shots"
failures=0
G_PID=""
# A scene still open when the script ends (a failure, an interrupt) is ended with it.
trap '[ -n "$G_PID" ] && kill "$G_PID" 2>/dev/null' EXIT

check() {  # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
ge() { [ "$1" -ge "$2" ]; }
eq() { [ "$1" = "$2" ]; }
bluish() { local r g b; read -r r g b <<<"$(pixel_rgb "$@")"; [ "$b" -gt $((r + 60)) ]; }
whiteish() { local r g b; read -r r g b <<<"$(pixel_rgb "$@")"; [ "$r" -ge 245 ] && [ "$g" -ge 245 ] && [ "$b" -ge 245 ]; }
greyband() { local r g b; read -r r g b <<<"$(pixel_rgb "$@")"; [ "$r" -lt 250 ] && [ "$r" -gt 200 ] && [ "$r" = "$b" ]; }
coloured() { local r g b; read -r r g b <<<"$(pixel_rgb "$@")"; [ $((r > b ? r - b : b - r)) -gt 60 ]; }

# check_dialog SCENE WIDTH ICON_X ICON_Y MSG_X MSG_Y FIRST_X FIRST_LOOK SECOND_X SECOND_LOOK (looks: filled|outlined|none)
check_dialog() {
  local scene=$1 width=$2 ix=$3 iy=$4 mx=$5 my=$6 b1=$7 look1=$8 b2=$9 look2=${10}
  local shot="$shots/$scene.png"
  gallery_shot "$shot"
  check "$scene: window ${width}x192" eq "${G_W}x${G_H}" "${width}x192"
  check "$scene: title band of the background" greyband "$shot" 200 12
  check "$scene: white panel of the background" whiteish "$shot" 200 125
  check "$scene: icon" coloured "$shot" $((ix + 6)) $((iy + 20))
  check "$scene: message text" ge "$(count_pixels "$shot" "$mx" "$my" 300 24 dark)" 40
  check "$scene: close cross" ge "$(count_pixels "$shot" $((width - 40)) 0 40 28 dark)" 10
  local x look
  for pair in "$b1 $look1" "$b2 $look2"; do
    read -r x look <<<"$pair"
    [ "$look" = none ] && continue
    if [ "$look" = filled ]; then
      check "$scene: filled button at $x" bluish "$shot" $((x + 8)) 163
      check "$scene: white caption on the button at $x" ge "$(count_pixels "$shot" $((x + 20)) 152 60 22 white)" 5
    else
      check "$scene: outlined button at $x" whiteish "$shot" $((x + 8)) 163
      check "$scene: black caption on the button at $x" ge "$(count_pixels "$shot" $((x + 20)) 152 60 22 dark)" 5
    fi
  done
}

# ---- what each dialog shows, and Esc ----
for spec in "msgbox 442 38 68 92 67 178 filled 0 none" \
            "confirm-yes 442 34 64 99 60 181 filled 314 outlined" \
            "confirm-no 442 34 64 99 60 181 outlined 314 filled" \
            "checkinstall 440 34 64 99 64 181 outlined 312 filled"; do
  read -r scene rest <<<"$spec"
  if gallery_start "$exe" "$scene" "$shots"; then
    check_dialog "$scene" $rest
    xdotool mousemove $((G_X + 200)) $((G_Y + 20))  # keys go where the pointer is
    xdotool key Escape
    gallery_stop
    check "$scene: Esc ends it with 2" eq "$G_RESULT" 2
  else
    check "$scene: shown" false
  fi
done

# ---- the buttons' results ----
for spec in "msgbox 228 164 1" "confirm-yes 231 163 1" "confirm-yes 364 163 2" "checkinstall 231 163 1" \
            "checkinstall 362 163 2" "checkinstall 420 14 2" "confirm-no 422 14 2"; do
  read -r scene x y expected <<<"$spec"
  gallery_start "$exe" "$scene" "$shots" || { check "$scene: shown" false; continue; }
  gallery_click "$x" "$y"
  gallery_stop
  check "$scene: click at $x,$y ends it with $expected" eq "$G_RESULT" "$expected"
done

# ---- the keyboard: Enter presses the highlighted button, Tab moves on with a visible mark ----
for spec in "msgbox 1 Return" "confirm-yes 1 Return" "confirm-no 2 Return" "checkinstall 2 Return" \
            "confirm-yes 2 Tab Return" "confirm-no 1 Tab Tab space"; do
  read -r scene expected keys <<<"$spec"
  gallery_start "$exe" "$scene" "$shots" || { check "$scene: shown" false; continue; }
  xdotool mousemove $((G_X + 200)) $((G_Y + 125))   # without a window manager, keys go where the pointer is
  sleep 0.3
  xdotool key $keys
  gallery_stop
  check "$scene: $keys ends it with $expected" eq "$G_RESULT" "$expected"
done
if gallery_start "$exe" confirm-yes "$shots"; then
  xdotool mousemove $((G_X + 200)) $((G_Y + 125))
  sleep 0.3
  gallery_shot "$shots/confirm-yes-unfocused.png"
  xdotool key Tab
  sleep 0.4
  gallery_shot "$shots/confirm-yes-focus-no.png"
  for f in unfocused focus-no; do convert "$shots/confirm-yes-$f.png" -crop 100x30+314+148 +repage "$shots/no-$f.png"; done
  changed=$(compare -metric AE "$shots/no-unfocused.png" "$shots/no-focus-no.png" null: 2>&1)
  check "confirm-yes: Tab puts a mark on 否 (${changed} pixels)" ge "${changed%% *}" 40
  xdotool key Escape
  gallery_stop
fi

# ---- dragging ----
window_position() {  # the X window under the pointer: "x,y"
  local WINDOW X Y SCREEN
  eval "$(xdotool getmouselocation --shell)"
  xdotool getwindowgeometry "$WINDOW" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1,\2/p'
}
if gallery_start "$exe" confirm-no "$shots"; then
  x0=$G_X y0=$G_Y
  gallery_drag 200 125 100 60
  check "confirm-no: background drag moves the window by 100,60" eq "$(window_position)" "$((x0 + 100)),$((y0 + 60))"
  G_X=$((x0 + 100)) G_Y=$((y0 + 60))
  gallery_drag 80 125 -30 -20   # by the icon's row and the message's left
  check "confirm-no: a second drag moves it again" eq "$(window_position)" "$((x0 + 70)),$((y0 + 40))"
  G_X=$((x0 + 70)) G_Y=$((y0 + 40))
  gallery_drag 345 163 80 40   # pressed on "否", moved off it, released: no move, no click
  xdotool mousemove $((G_X + 200)) $((G_Y + 125))   # without a window manager, keys go where the pointer is
  sleep 0.3
  check "confirm-no: pressing on a button does not move the window" eq "$(window_position)" "$((x0 + 70)),$((y0 + 40))"
  check "confirm-no: releasing off the button is no click" kill -0 "$G_PID"
  xdotool key Escape
  gallery_stop
  check "confirm-no: the form knows where it was moved" eq "$G_END_X,$G_END_Y" "$((x0 + 70)),$((y0 + 40))"
  check "confirm-no: ended with 2" eq "$G_RESULT" 2
fi

# ---- the message box's hover picture: 200x48 shrunk to 100x23, 3 pixels from the top ----
if gallery_start "$exe" msgbox "$shots"; then
  gallery_hover 190 164
  gallery_shot "$shots/msgbox-hover.png"
  check "msgbox: rows 0-2 of the button keep the background" whiteish "$shots/msgbox-hover.png" 185 151
  check "msgbox: hover picture from row 3" bluish "$shots/msgbox-hover.png" 185 152
  check "msgbox: hover picture to row 25" bluish "$shots/msgbox-hover.png" 185 174
  check "msgbox: nothing drawn from row 26" whiteish "$shots/msgbox-hover.png" 185 175
  xdotool key Escape
  gallery_stop
fi

# ---- caption colour of "是" under the pointer ----
for spec in "confirm-no dark white" "confirm-yes white dark"; do
  read -r scene before after <<<"$spec"
  gallery_start "$exe" "$scene" "$shots" || { check "$scene: shown" false; continue; }
  xdotool mousemove $((G_X + 200)) $((G_Y + 125))
  sleep 0.3
  gallery_shot "$shots/$scene-before-hover.png"
  gallery_hover 231 163
  gallery_shot "$shots/$scene-hover.png"
  check "$scene: caption of 是 $before before hovering" ge "$(count_pixels "$shots/$scene-before-hover.png" 216 152 30 22 "$before")" 5
  check "$scene: caption of 是 $after while hovering" ge "$(count_pixels "$shots/$scene-hover.png" 216 152 30 22 "$after")" 5
  check "$scene: no $before caption pixels while hovering" eq "$(count_pixels "$shots/$scene-hover.png" 216 152 30 22 "$before")" 0
  xdotool key Escape
  gallery_stop
done

echo "$failures failed"
[ "$failures" -eq 0 ]
