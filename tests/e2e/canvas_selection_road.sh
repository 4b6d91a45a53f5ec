#!/usr/bin/env bash
# A canvas selection driven from outside: two strokes taken by the lasso,
# moved, turned by the handle, restyled, copied and deleted from its tool
# bar, each step undone once; a text box typed, and the copies pasted from
# the offer of a text tap.
# Usage: canvas_selection_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

pen=($(e2e_document_tool pen "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
lasso=($(e2e_document_tool lasso "$E2E_CANVAS_TOOLS_FROM_CENTRE"))
undo=(-610 -301)
input_mode=(477 -340)

e2e_start
e2e_open_new_canvas "Selection set"
canvas="$E2E_CANVAS"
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

# A tap beside the selection lets it go and stores its edit (named by $1);
# one undo then puts the strokes back where they were written.
expect_stored_and_undone() {
  e2e_click_from_centre 300 250
  local edited
  edited="$(e2e_sql_changed_from "$places" "$written")"
  [ "$edited" != "$written" ] || e2e_fail "the $1 was not stored"
  echo "e2e: ok: the $1 is stored: $edited"
  e2e_click_from_centre "${undo[@]}"
  e2e_expect "one undo takes the $1 back" "$(e2e_sql_changed_from "$places" "$edited")" "$written"
}

# The lasso around both selects them; a drag inside the frame moves them,
# stored when the selection is let go with a tap beside it.
e2e_click_from_centre "${lasso[@]}"
e2e_lasso_canvas_pair
e2e_shot 01-lassoed
e2e_drag_from_centre -220 -80 -20 -40
sleep 0.5
e2e_shot 02-moved
expect_stored_and_undone move

# Selected again, turned by the handle above the frame's middle.
e2e_lasso_canvas_pair
e2e_shot 03-selected-again
e2e_drag_from_centre -220 -179 -100 -70
sleep 0.5
e2e_shot 04-turned
expect_stored_and_undone turn

# The tool bar hangs below the frame: 复制, 样式, 删除.
copy_button=(-269 42)
style_button=(-220 42)
delete_button=(-172 42)

# The style panel opens over the selection; a press outside it commits.
e2e_lasso_canvas_pair
e2e_click_from_centre "${style_button[@]}"
sleep 1
e2e_shot 05-style-panel
# The red slot, a step along the width slider, then "确定".
before_style="$(e2e_sql "$styles")"
e2e_click_from_centre 400 137
e2e_click_from_centre 560 54
sleep 0.5
e2e_shot 05b-restyled
e2e_click_from_centre 563 179
restyled="$(e2e_sql_changed_from "$styles" "$before_style")"
[ "$restyled" != "$before_style" ] || e2e_fail "the restyle was not stored"
echo "e2e: ok: the restyle is stored: $restyled"
e2e_click_from_centre 300 250
e2e_click_from_centre 300 250
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo takes the restyle back" "$(e2e_sql_changed_from "$styles" "$restyled")" "$before_style"

# Copied and pasted at an empty tap, one undo takes the copies away.
e2e_lasso_canvas_pair
e2e_click_from_centre "${copy_button[@]}"
e2e_click_from_centre 300 250
sleep 1
e2e_shot 06-paste-offer
e2e_click_from_centre 300 275
e2e_expect "the copies are pasted" "$(e2e_sql_changed_from "$strokes" 2)" 4
e2e_shot 07-pasted
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo takes the copies away" "$(e2e_sql_changed_from "$strokes" 4)" 2

# Deleted from the tool bar, one undo brings them back.
e2e_lasso_canvas_pair
e2e_click_from_centre "${delete_button[@]}"
e2e_expect "the strokes are deleted" "$(e2e_sql_changed_from "$strokes" 2)" 0
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo brings them back" "$(e2e_sql_changed_from "$strokes" 0)" 2

# A text box typed with the text tool.
e2e_click_from_centre $(e2e_document_tool text "$E2E_CANVAS_TOOLS_FROM_CENTRE")
e2e_click_from_centre 100 -200
xdotool type --delay 60 "Hi 中文"
sleep 0.5
e2e_shot 08-typing
e2e_click_from_centre 300 250
e2e_expect "the text box is stored" \
  "$(e2e_sql_changed_from "select count(*) from TextOrPictureInfos where filePathName = '$canvas'" 0)" 1
e2e_shot 09-text-box

# With the copies still on the clipboard, a text tap on empty canvas opens
# a box and offers "粘贴" clear of it and of its style toolbar; pressing it
# pastes in the box's place. The offer is found as the one solid black
# block near the tap, on the screen brought to the app's logical pixels: its
# label filled in, then every thinner black worn away.
e2e_click_from_centre 100 60
sleep 1
e2e_shot 10-text-paste-offer
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
offer="$(e2e_grab - | convert miff:- -scale "$((100 / E2E_SCALE))%" -crop 500x400+$((X + WIDTH / 2 - 150))+$((Y + HEIGHT / 2 - 140)) +repage -fuzz 5% \
  -fill '#FF00FF' -opaque black -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
  -morphology Close Square:6 -morphology Erode Square:8 -format '%@' info: 2>/dev/null)"
offer_at="$(python3 -c 'import re,sys; w,h,x,y=map(int,re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)",sys.argv[1]).groups());
sys.exit(1) if not (20 <= w <= 45 and 10 <= h <= 35) else print(x + w // 2 - 150, y + h // 2 - 140)' "$offer")" ||
  e2e_fail "no paste offer beside the text tap: $offer"
e2e_click_from_centre $offer_at
e2e_expect "the text tool's offer pastes the copies" "$(e2e_sql_changed_from "$strokes" 2)" 4
e2e_expect "and leaves no empty box" "$(e2e_sql "select count(*) from TextOrPictureInfos where filePathName = '$canvas'")" 1
e2e_shot 11-text-pasted
e2e_click_from_centre "${undo[@]}"
e2e_expect "one undo takes them away" "$(e2e_sql_changed_from "$strokes" 4)" 2
# The view never moved: the close writes nothing after the database closed.
e2e_close
