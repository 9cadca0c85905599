# Helpers for driving the gallery under Wine and Xvfb (sourced by the UI test
# and the demo). Needs DISPLAY and WINEPREFIX from tools/wine-session.sh.
# Every wait is bounded; a scene that does not end in time is killed.

gallery_start() {  # gallery_start EXE SCENE OUTDIR [LANGUAGE] -> sets G_PID G_X G_Y G_W G_H G_OUT
  local exe=$1 scene=$2 dir=$3
  shift 3
  G_OUT="$dir/$scene.out"
  : > "$G_OUT"
  # Out of the way of every scene: where earlier tests left the pointer would
  # hover a button (or, without a window manager, take the keys elsewhere).
  xdotool mousemove 0 0 2>/dev/null
  wine "$exe" "$scene" "$@" > "$G_OUT" 2>&1 &
  G_PID=$!
  local line="" i
  for i in $(seq 150); do
    line=$(tr -d '\r' < "$G_OUT" | grep '^shown' || true)
    [ -n "$line" ] && break
    kill -0 "$G_PID" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$line" ]; then
    echo "gallery $scene did not show: $(cat "$G_OUT")" >&2
    gallery_stop
    return 1
  fi
  read -r _ G_X G_Y G_W G_H <<<"$line"
  # Let the first paint reach the screen.
  sleep 0.5
}

gallery_stop() {  # waits up to 15 s for the scene to end, then kills it; sets G_RESULT G_END_X G_END_Y
  local i
  for i in $(seq 75); do kill -0 "$G_PID" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$G_PID" 2>/dev/null; then
    kill "$G_PID" 2>/dev/null
  fi
  wait "$G_PID" 2>/dev/null
  G_RESULT=-1 G_END_X=-1 G_END_Y=-1
  local line
  line=$(tr -d '\r' < "$G_OUT" | grep '^closed' || true)
  [ -n "$line" ] && read -r _ G_RESULT G_END_X G_END_Y <<<"$line"
  return 0
}

gallery_shot() {  # gallery_shot FILE: the window's area of the screen
  import -window root -crop "${G_W}x${G_H}+${G_X}+${G_Y}" +repage "$1"
}

gallery_click() {  # gallery_click X Y (window coordinates)
  xdotool mousemove $((G_X + $1)) $((G_Y + $2))
  sleep 0.2
  xdotool click 1
}

gallery_hover() {  # gallery_hover X Y: moves there in small steps, as a hand does
  xdotool mousemove $((G_X + $1 - 20)) $((G_Y + $2 - 20))
  sleep 0.1
  xdotool mousemove $((G_X + $1)) $((G_Y + $2))
  sleep 0.4
}

gallery_drag() {  # gallery_drag X Y DX DY: press at X,Y, move by DX,DY, release
  local x=$((G_X + $1)) y=$((G_Y + $2)) i
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.3
  for i in 1 2 3 4 5; do
    xdotool mousemove $((x + $3 * i / 5)) $((y + $4 * i / 5))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
}

# count_pixels FILE X Y W H dark|white: pixels in the rectangle darker than
# 35% or lighter than 92% grey.
count_pixels() {
  local file=$1 x=$2 y=$3 w=$4 h=$5 kind=$6
  if [ "$kind" = dark ]; then
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -threshold 35% -format '%[fx:round(w*h*(1-mean))]' info:
  else
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -threshold 92% -format '%[fx:round(w*h*mean)]' info:
  fi
}

pixel_rgb() {  # pixel_rgb FILE X Y -> "r g b"
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:
}
