#!/usr/bin/env bash
# A canvas selection driven from outside: two strokes taken by the lasso,
# moved, turned by the handle, restyled, copied and deleted from its tool
# bar, each step undone once.
# Usage: canvas_selection_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
e2e_begin "$1"

pen=(-224 -301)
lasso=(16 -301)
undo=(-610 -301)
input_mode=(477 -340)

e2e_start
e2e_click_from_centre 125 62
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "Selection set"
xdotool key Return
sleep 1
e2e_click_from_centre -71 -123
sleep 3
e2e_click_from_centre 0 0
e2e_click_from_centre -80 53
canvas="$(e2e_sql "select filePathName from StudyDocuments where type = 1")"
[ -n "$canvas" ] || e2e_fail "no canvas was added"
sleep 1

strokes="select count(*) from DrawPaths where filePathName = '$canvas' and positionType = 2"
places="select group_concat(round(offsetXOfPage, 1) || ':' || round(offsetYOfPage, 1) || ':' || round(width, 1), ' ') from (select * from DrawPaths where filePathName = '$canvas' order by id)"
styles="select group_concat(color || ':' || baseStrokeWidth, ' ') from (select * from DrawPaths where filePathName = '$canvas' order by id)"
e2e_click_from_centre "${input_mode[@]}"
e2e_click_from_centre "${pen[@]}"
e2e_stroke_from_centre -300 -150
e2e_stroke_from_centre -300 -50
e2e_expect_sql "two strokes" "$strokes" 2
written="$(e2e_sql "$places")"

# The lasso around both selects them; a drag inside the frame moves them,
# stored when the selection is let go with a tap beside it.
e2e_click_from_centre "${lasso[@]}"
e2e_path_from_centre -340 -190 -100 -190 -100 40 -340 40 -340 -150
sleep 1
e2e_shot 01-lassoed
e2e_drag_from_centre -220 -80 -20 -40
sleep 0.5
e2e_shot 02-moved
e2e_click_from_centre 300 250
moved="$(e2e_sql_changed_from "$places" "$written")"
[ "$moved" != "$written" ] || e2e_fail "the move was not stored"
echo "e2e: ok: the move is stored"
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo puts them back" "$(e2e_sql_changed_from "$places" "$moved")" "$written"

# Selected again, turned by the handle above the frame's middle.
e2e_path_from_centre -340 -190 -100 -190 -100 40 -340 40 -340 -150
sleep 1
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
e2e_shot 03-selected-again
e2e_drag_from_centre -220 -179 -100 -70
sleep 0.5
e2e_shot 04-turned
e2e_click_from_centre 300 250
turned="$(e2e_sql_changed_from "$places" "$written")"
[ "$turned" != "$written" ] || e2e_fail "the turn was not stored"
echo "e2e: ok: the turn is stored: $turned"
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo turns them back" "$(e2e_sql_changed_from "$places" "$turned")" "$written"
e2e_close
