#!/usr/bin/env bash
# The window's own title strip under a real window manager (openbox):
# dragging its bottom-right corner resizes the window, dragging the strip
# moves it, and double-clicking the strip maximises it and then restores
# it. Driven from outside.
# Usage: title_bar_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/title-bar-road"; fi
e2e_begin "$1"

openbox --sm-disable >>"$E2E_ROOT/openbox.log" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; e2e_end' EXIT
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The whole window's place and size, "x y width height".
frame() {
  eval "$(e2e_window_frame_geometry)"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Waits up to five seconds for the window's place and size to pass a test
# of its four numbers.
expect_frame() {
  local what="$1" test="$2" got=""
  for _ in $(seq 1 25); do
    got="$(frame)"
    # shellcheck disable=SC2086
    python3 -c "import sys; x, y, w, h = map(int, sys.argv[1:5]); sys.exit(0 if ($test) else 1)" $got && break
    got="$got (no)"
    sleep 0.2
  done
  [ "${got% (no)}" = "$got" ] || e2e_fail "$what: the window is at $got"
  echo "e2e: ok: $what ($got)"
}

# A press at a point of the window (from its top left), a drag by an
# offset in small steps, and a release. The window manager follows the
# pointer only once the app has handed it the press: on a loaded machine
# steps sent at once would be lost.
drag_frame() {
  eval "$(e2e_window_frame_geometry)"
  local left=$((X + $1)) top=$((Y + $2)) step
  command xdotool mousemove "$left" "$top" mousedown 1
  sleep 0.5
  for step in $(seq 1 10); do
    command xdotool mousemove "$((left + $3 * step / 10))" "$((top + $4 * step / 10))"
    sleep 0.05
  done
  command xdotool mouseup 1
}

e2e_start
read -r x0 y0 w0 h0 <<<"$(frame)"
e2e_shot start

# The window fills the screen's width: it shrinks before it moves.
drag_frame "$((w0 - 2))" "$((h0 - 2))" -300 -200
expect_frame "dragging the bottom-right corner resizes the window" \
  "abs(w - $w0 + 300) <= 4 and abs(h - $h0 + 200) <= 4 and x == $x0 and y == $y0"
read -r _ _ w1 h1 <<<"$(frame)"

drag_frame 300 20 200 100
# The move starts once the pointer has travelled the drag distance: the
# window follows all but the first step.
expect_frame "dragging the title strip moves the window" \
  "abs(x - $x0 - 180) <= 4 and abs(y - $y0 - 90) <= 4 and w == $w1 and h == $h1"
e2e_shot moved
read -r x1 y1 _ _ <<<"$(frame)"

eval "$(e2e_window_frame_geometry)"
command xdotool mousemove "$((X + 300))" "$((Y + 20))" click --repeat 2 --delay 80 1
expect_frame "double-clicking the strip maximises the window" "x == 0 and y == 0 and w == 1280 and h == 800"
e2e_shot maximised
command xdotool mousemove 300 20 click --repeat 2 --delay 80 1
expect_frame "double-clicking it again restores the window" "x == $x1 and y == $y1 and w < 1280"
e2e_close
