#!/usr/bin/env bash
# The road of a user through an infinite canvas, driven from outside: a
# canvas added with "添加zeri", written on with the mouse, erased, taped,
# zoomed and panned, and found as it was after a new start.
# Usage: canvas_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

# Toolbar buttons from the window's centre, as the canvas's toolbar lays them.
pen=($(e2e_document_tool pen "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
eraser=($(e2e_document_tool eraser "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
tape=($(e2e_document_tool tape "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
auto_extract=($(e2e_document_tool extraction "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
input_mode=(477 -340)

# The empty viewport offers "添加zeri"; the canvas opens in the pane with
# its configuration row.
e2e_start
e2e_open_new_canvas "Canvas set"
canvas="$E2E_CANVAS"
e2e_expect_sql "its configuration" "select backgroundStyle from InfiniteCanvasConfigs where filePathName = '$canvas'" 0
sleep 1
e2e_shot 01-canvas

# In "all pointers write" mode the mouse writes three strokes with the pen.
strokes_query="select count(*) from DrawPaths where filePathName = '$canvas' and positionType = 2"
e2e_click_from_centre "${input_mode[@]}"
e2e_click_from_centre "${pen[@]}"
e2e_stroke_from_centre -300 -150
e2e_stroke_from_centre -300 -50
e2e_stroke_from_centre -300 50
e2e_expect_sql "three canvas strokes are stored" "$strokes_query" 3
e2e_shot 02-strokes

# The eraser dragged across the middle stroke cuts it in two.
middle="$(e2e_sql "select id from DrawPaths where filePathName = '$canvas' order by offsetYOfPage limit 1 offset 1")"
e2e_click_from_centre "${eraser[@]}"
e2e_drag_from_centre -220 -90 -220 20
e2e_expect_sql "the cut stroke's row goes" "select count(*) from DrawPaths where id = '$middle'" 0
e2e_expect_sql "its two pieces and the others are stored" "$strokes_query" 4
e2e_shot 03-erased

# A nearly level line held still for a moment before the release becomes a
# straight level line.
e2e_click_from_centre "${pen[@]}"
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
line_left=$((X + WIDTH / 2 - 300)) line_top=$((Y + HEIGHT / 2 + 180))
xdotool mousemove "$line_left" "$line_top" mousedown 1
for step in $(seq 1 30); do
  xdotool mousemove "$((line_left + step * 8))" "$((line_top + step / 10))"
  sleep 0.02
done
sleep 1.5
xdotool mouseup 1
e2e_expect_sql "the held line is stored level" \
  "select count(*) from DrawPaths where filePathName = '$canvas' and positionType = 2 and height = 0" 1
e2e_expect_sql "beside the other four" "$strokes_query" 5
e2e_shot 03b-straight-line

# A tape laid with the tape tool is covered; a tap reveals it.
tape_query="select isVisual from Tapes where filePathName = '$canvas'"
e2e_click_from_centre "${tape[@]}"
e2e_drag_from_centre 100 0 300 0
e2e_expect_sql "the tape is stored covered" "$tape_query" 1
e2e_shot 04-tape
e2e_click_from_centre 200 0
e2e_expect_sql "a tap reveals it" "$tape_query" 0
e2e_shot 05-revealed
# With the extraction tool a press held still starts a rectangle around the
# tape; it waits under its bar, and the bar's first quick colour makes it a
# card of its picture, with its node on the mind map.
set_dir="$E2E_ROOT/data/study_sets/$(e2e_sql "select studysetId from StudyDocuments where filePathName = '$canvas'")"
nodes_before="$(e2e_sql 'select count(*) from MindMapNodes')"
e2e_click_from_centre "${auto_extract[@]}"
e2e_hold_canvas_rectangle
e2e_shot 05c-extract-bar
e2e_expect "no card while the bar waits" "$(e2e_sql 'select count(*) from DocCards')" 0
e2e_click_from_centre "${E2E_CANVAS_FIRST_QUICK_COLOUR[@]}"
e2e_expect "a quick colour makes one card" "$(e2e_sql_changed_from 'select count(*) from DocCards' 0)" 1
e2e_expect "with one canvas extract" "$(e2e_sql "select count(*) from DocCardContents where filePathName = '$canvas' and type = 1 and json_array_length(rectExtractData) = 1")" 1
e2e_expect "and its node on the map" "$(e2e_sql 'select count(*) from MindMapNodes')" "$((nodes_before + 1))"
picture="$(e2e_sql 'select extractPicture from DocCardContents')"
[ -f "$set_dir/$picture" ] || e2e_fail "no picture $picture in the set folder"
echo "e2e: ok: the extract's picture $picture is in the set folder"
sleep 1
e2e_shot 05d-extract-selected
# A tap beside it lets it go.
e2e_click_from_centre 400 250
sleep 0.5

# Ctrl and the wheel zoom in about the pointer, a drag with the extraction
# tool pans; each gesture stores the view.
position_query="select position from StudyDocuments where filePathName = '$canvas'"
scale_query="select round(json_extract(position, '\$[0]'), 6) from StudyDocuments where filePathName = '$canvas'"
# The extraction tool is still the current one (a second press on its button
# would open its settings).
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
xdotool keydown ctrl click 4 click 4 keyup ctrl
zoomed="$(e2e_sql_changed_from "$scale_query" "")"
awk -v s="$zoomed" 'BEGIN { exit !(s > 1.5) }' || e2e_fail "Ctrl and the wheel did not zoom in: scale $zoomed"
echo "e2e: ok: Ctrl and the wheel zoom in to $zoomed"
before_pan="$(e2e_sql "$position_query")"
e2e_drag_from_centre 0 100 -150 150
panned="$(e2e_sql_changed_from "$position_query" "$before_pan")"
[ "$panned" != "$before_pan" ] || e2e_fail "the drag did not pan the canvas"
echo "e2e: ok: the drag pans the canvas"
sleep 1
e2e_grab "$E2E_ROOT/before-close.miff"
e2e_shot 06-zoomed-panned
rows_query="select id || ',' || offsetXOfPage || ',' || offsetYOfPage || ',' || width from DrawPaths where filePathName = '$canvas' order by id"
tapes_rows_query="select id || isVisual || startX || startY || endX || endY from Tapes where filePathName = '$canvas'"
rows="$(e2e_sql "$rows_query")"
tape_rows="$(e2e_sql "$tapes_rows_query")"
e2e_close

# A new start opens the canvas again at the same matrix, with the same rows,
# looking as it did.
e2e_start
e2e_click_from_centre -71 -123
sleep 3
e2e_expect "the same matrix after a new start" "$(e2e_sql "$position_query")" "$panned"
e2e_expect "the same strokes" "$(e2e_sql "$rows_query")" "$rows"
e2e_expect "the same tapes" "$(e2e_sql "$tapes_rows_query")" "$tape_rows"
# The canvas below the toolbar, without the zoom badge and the notices.
differing="$(e2e_await_window_difference "$E2E_ROOT/before-close.miff" -le 600 1200 480 -600 -230)" ||
  e2e_fail "the canvas does not look as it did: $differing pixels differ"
echo "e2e: ok: the canvas looks as it did ($differing pixels differ)"
e2e_shot 07-reopened
e2e_close
