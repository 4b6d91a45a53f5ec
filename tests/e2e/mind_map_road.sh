#!/usr/bin/env bash
# The mind maps of a study set as its workspace opens them, driven from
# outside. Usage: mind_map_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/mind-map-road"; fi
e2e_begin "$1"

# The road's own set, beside the sample set of a fresh installation.
own_set="studySetId = (select id from StudySets where name = 'Mind set')"
masters="select count(*) || ':' || coalesce(sum(isMaster), 0) || ':' || coalesce(group_concat(name), '') from MindMaps where $own_set"

# The consent is accepted and a study set made through the create sheet.
e2e_start
e2e_accept_privacy_consent
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "Mind set"
xdotool key Return
e2e_expect_sql "the new study set" "select name from StudySets where name = 'Mind set'" "Mind set"
sleep 1

# Its first opening gives it its master map.
e2e_click_from_centre -71 -123
e2e_expect_sql "the first opening makes the master map" "$masters" "1:1:主脑图"
e2e_shot 01-workspace
e2e_click_from_centre -605 -340
sleep 1

# A set whose maps were removed gets exactly one master map again...
e2e_sql "delete from MindMaps where $own_set"
e2e_click_from_centre -71 -123
e2e_expect_sql "a set without maps gets one master map" "$masters" "1:1:主脑图"
first="$(e2e_sql "select id from MindMaps where $own_set")"
e2e_click_from_centre -605 -340
sleep 1

# ...and none more on the next opening.
e2e_click_from_centre -71 -123
sleep 2
e2e_expect "the next opening adds no map" "$(e2e_sql "$masters"):$(e2e_sql "select id from MindMaps where $own_set")" "1:1:主脑图:$first"
e2e_shot 02-reopened
e2e_click_from_centre -605 -340
sleep 1
e2e_close

# Three cards on the master map, written while the app is closed, and the
# map shown at real size with its origin 100 pixels into the canvas area.
set_id="$(e2e_sql "select id from StudySets where name = 'Mind set'")"
now="$(date +%s%3N)"
for n in 1 2 3; do
  e2e_sql "
insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
values ('card-$n', '$set_id', 4294940672, '[\"卡片$n\"]', '[]', '[\"text-$n\"]', $now, $((now + n)));
insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData, rectExtractData,
                             pickText, styledTextJson, extractPicture, position, creationTime, sortIndex,
                             includeHyperLinks, extractDisplayStyle)
values ('text-$n', 'card-$n', '$set_id', '', 2, 4294940672, '[]', '[]', '内容$n', '', '', '', $now, 0, '[]', null);
insert into MindMapNodes (id, studySetId, mindMapId, parentId, sortIndex, isCollapsedBranch, branchStyle, positionX,
                          positionY, width, contentTextFontSize, titleTextFontSize, nodeType, cardId, subMapId,
                          creationTime)
values ('node-$n', '$set_id', '$first', null, $n, 0, 0, 20, $((n * 60 - 30)), 88, 0, 0, 0, 'card-$n', null,
        $((now + n)));"
done
# A free text left of the cards, from map (-25, 5) to (15, 29) millimetres:
# tall enough that the road's taps find it wherever the column's top edge
# falls on the display.
e2e_sql "
insert into MindMapFreeTexts (id, studySetId, mindMapId, \"left\", top, width, height, styledTextJson, sortIndex,
                              creationTime, updateTime)
values ('free-1', '$set_id', '$first', -25, 5, 40, 24, '[]', 0, $now, $now);"
e2e_sql "update StudyVisualInfos set mindMapPosition =
  '{\"$first\":[2.834645669291339,0.0,0.0,0.0,0.0,2.834645669291339,0.0,0.0,0.0,0.0,1.0,0.0,100.0,100.0,0.0,1.0]}'"
view="select mindMapPosition from StudyVisualInfos"
nodes="select group_concat(id || '<' || coalesce(parentId, ''), ' ') from (select * from MindMapNodes where $own_set order by id)"

# The mind-map column is shown from the top bar's view menu; the workspace
# then shows the three cards where the stored view puts them.
e2e_start
e2e_click_from_centre -71 -123
sleep 2
e2e_toggle_workspace_column mind_map
sleep 2
e2e_shot 03a-mind-map-column
e2e_expect_sql "the column is stored as shown" "select mindMapVisible from StudyVisualInfos" 1

# A tap on the first card shows its bar, whose "编辑" opens the card editor;
# its close button lets it go, and a tap on empty map below the cards lets
# the card go.
e2e_click_from_centre 281 -95
sleep 1
e2e_shot 03b-node-bar
e2e_click_from_centre 188 -167
e2e_expect_card_editor_open "编辑 opens the card editor"
sleep 1
e2e_shot 03c-card-editor
e2e_click_from_centre 238 -331
sleep 1
e2e_click_from_centre 400 200

# Real size with the origin 100 pixels in: the cards' centres are at
# 281 from the centre, 170 pixels apart.
card_at() { echo 281 $((170 * $1 - 265)); }

# A long press on the third card and a drag onto the second make it the
# second's child.
e2e_long_press_drag_from_centre $(card_at 3) $(card_at 2)
e2e_shot 04-dragging-onto-a-card
xdotool mouseup 1
e2e_expect_sql "the dropped card is the other's child" "$nodes" "node-1< node-2< node-3<node-2"

# A tap on empty map opens its bar; "背景板" lays a board there, with its
# corner at the tap, and a tap on empty map below the cards leaves it
# unselected.
e2e_click_from_centre 510 -170
e2e_shot 05-empty-bar
e2e_click_from_centre 611 -199
e2e_expect_sql "the bar laid a board" "select count(*) from MindMapBackgroundBoards" 1
e2e_shot 06-board
e2e_click_from_centre 400 200

# A tap selects the free text, a second one opens its editor; what is typed
# is stored when a press outside closes it.
e2e_click_from_centre 86 -149
sleep 0.6
e2e_click_from_centre 86 -149
sleep 0.6
xdotool type --delay 60 "Hello map"
e2e_shot 06a-free-text-typing
e2e_click_from_centre 300 200
e2e_expect_sql "the typed free text is stored" \
  "select instr(styledTextJson, 'Hello map') > 0 from MindMapFreeTexts where id = 'free-1'" 1
e2e_shot 06b-free-text-stored
e2e_click_from_centre 510 -170

# A drag on empty map pans the view, stored when the drag ends.
before="$(e2e_sql "$view")"
e2e_drag_from_centre 510 280 440 200
panned="$(e2e_sql_changed_from "$view" "$before")"
[ "$panned" != "$before" ] || e2e_fail "the drag on empty map did not pan the stored view"
echo "e2e: ok: the drag panned the view to $panned"

# Ctrl and the wheel zoom in; the view is stored after it settles.
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2 + 450))" "$((Y + HEIGHT / 2 + 30))" keydown ctrl click 4 click 4 keyup ctrl
zoomed="$(e2e_sql_changed_from "$view" "$panned")"
python3 - "$first" "$panned" "$zoomed" <<'PY' || e2e_fail "Ctrl and the wheel did not zoom in: $panned to $zoomed"
import json, sys
map_id, before, after = sys.argv[1], json.loads(sys.argv[2])[sys.argv[1]], json.loads(sys.argv[3])[sys.argv[1]]
sys.exit(0 if after[0] > before[0] * 1.2 else 1)
PY
echo "e2e: ok: the wheel zoomed the view to $zoomed"
e2e_shot 07-zoomed


# The next start shows the same view and nodes; a view save still waiting
# for its half second lands first.
sleep 1
kept_view="$(e2e_sql "$view")"
e2e_close
e2e_start
e2e_click_from_centre -71 -123
sleep 2
e2e_expect_sql "the view is kept" "$view" "$kept_view"
e2e_expect_sql "the nodes are kept" "$nodes" "node-1< node-2< node-3<node-2"
e2e_shot 08-restarted
e2e_close
