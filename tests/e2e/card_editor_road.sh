#!/usr/bin/env bash
# A card opened from its mind-map node in the card editor, typed into and
# written on with the mouse, driven from outside.
# Usage: card_editor_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/card-editor-road"; fi
e2e_begin "$1"

# The consent is accepted, a study set made and opened once, which gives
# it its master map.
e2e_start
e2e_accept_privacy_consent
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "Card set"
xdotool key Return
e2e_expect_sql "the new study set" "select name from StudySets where name = 'Card set'" "Card set"
sleep 1
e2e_click_from_centre -71 -123
e2e_expect_sql "the first opening makes the master map" "select count(*) from MindMaps where studySetId = (select id from StudySets where name = 'Card set')" 1
e2e_click_from_centre -605 -340
sleep 1
e2e_close

# One card of one typed text on the map, at real size with its origin 100
# pixels into the canvas area, and the mind-map column shown.
set_id="$(e2e_sql "select id from StudySets where name = 'Card set'")"
map_id="$(e2e_sql "select id from MindMaps where studySetId = (select id from StudySets where name = 'Card set')")"
now="$(date +%s%3N)"
e2e_sql "
insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
values ('card-1', '$set_id', 4294940672, '[\"卡片\"]', '[]', '[\"text-1\"]', $now, $now);
insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData, rectExtractData,
                             pickText, styledTextJson, extractPicture, position, creationTime, sortIndex,
                             includeHyperLinks, extractDisplayStyle)
values ('text-1', 'card-1', '$set_id', '', 2, 4294940672, '[]', '[]', '内容', '', '', '', $now, 0, '[]', null);
insert into MindMapNodes (id, studySetId, mindMapId, parentId, sortIndex, isCollapsedBranch, branchStyle, positionX,
                          positionY, width, contentTextFontSize, titleTextFontSize, nodeType, cardId, subMapId,
                          creationTime)
values ('node-1', '$set_id', '$map_id', null, 1, 0, 0, 20, 30, 88, 0, 0, 0, 'card-1', null, $now);"
e2e_sql "update StudyVisualInfos set mindMapPosition =
  '{\"$map_id\":[2.834645669291339,0.0,0.0,0.0,0.0,2.834645669291339,0.0,0.0,0.0,0.0,1.0,0.0,100.0,100.0,0.0,1.0]}'"
card_rows="select id || '|' || type || '|' || pickText from DocCardContents order by sortIndex"

e2e_start
e2e_click_from_centre -71 -123
sleep 2
e2e_toggle_workspace_column mind_map
sleep 2

# A tap on the card node shows its bar; its first entry, "编辑", opens the
# editor.
e2e_click_from_centre "${NODE_X:-281}" "${NODE_Y:--95}"
sleep 1
e2e_shot 01-node-bar
e2e_click_from_centre "${EDIT_X:-188}" "${EDIT_Y:--167}"
e2e_expect_card_editor_open "编辑 opens the editor"
sleep 1
e2e_shot 02-editor-open

# The editor sits in the middle of the window: "添加文本" at its lower
# left, the close button at its upper right.
e2e_click_from_centre "${ADD_TEXT_X:--231}" "${ADD_TEXT_Y:-250}"
sleep 1
xdotool type --delay 60 "中文 and Latin"
sleep 0.5
e2e_shot 03-typed
# "添加画布" commits the text first.
e2e_click_from_centre "${ADD_CANVAS_X:--142}" "${ADD_CANVAS_Y:-250}"
sleep 2
e2e_expect_sql "the typed text is stored" "select count(*) from DocCardContents where pickText like '%Latin%'" 1
e2e_expect_sql "the canvas is stored" "select count(*) from DocCardContents where type = 3" 1
e2e_shot 04-canvas-added

# The mouse draws in finger mode: the tool bar's mode button switches it.
e2e_write_two_strokes_in_card_editor
canvas_scope="select '__card_canvas__' || id || '.canvas' from DocCardContents where type = 3"
strokes="select count(*) from DrawPaths where filePathName = ($canvas_scope)"
e2e_expect_sql "two strokes on the card canvas" "$strokes" 2
e2e_shot 05-two-strokes
# Undo takes the second stroke back.
e2e_click_from_centre "${UNDO_X:--254}" "${UNDO_Y:--331}"
sleep 1
e2e_expect_sql "undo took one stroke back" "$strokes" 1
e2e_shot 06-undone
e2e_click_from_centre "${CLOSE_X:-238}" "${CLOSE_Y:--331}"
sleep 2
e2e_expect_sql "the canvas stored its size" \
  "select count(*) from DocCardContents where type = 3 and position like '{\"canvasSize\":%'" 1
e2e_expect_sql "the typed text keeps its styles" \
  "select count(*) from DocCardContents where pickText like '%Latin%' and styledTextJson like '[%'" 1
kept="$(e2e_sql "$card_rows")"
kept_strokes="$(e2e_sql "$strokes")"

# Reopened, the editor shows the same content and closing it changes
# nothing. The node is still selected, where a tap would type into it: a
# tap on the empty map lets it go first. The fitted canvas made the node
# taller, its bar sits higher; with more than one content it offers
# "解除合并" as well, so "编辑" sits further left.
e2e_click_from_centre "${MAP_X:-460}" "${MAP_Y:-230}"
sleep 1
e2e_click_from_centre "${NODE_X:-281}" "${TALL_NODE_Y:--170}"
sleep 1
e2e_shot 07-node-bar-again
e2e_click_from_centre "${TALL_EDIT_X:-149}" "${TALL_EDIT_Y:--222}"
sleep 2
e2e_expect_card_editor_open "the editor opens again"
e2e_shot 08-reopened
e2e_click_from_centre "${CLOSE_X:-238}" "${CLOSE_Y:--331}"
sleep 2
e2e_expect_sql "the contents are kept" "$card_rows" "$kept"
e2e_expect_sql "the strokes are kept" "$strokes" "$kept_strokes"
e2e_close
