#!/usr/bin/env bash
# The study road of one person through the running application, driven
# from outside: the sample set of a first start, a PDF imported and cut
# into cards on its page 2, the cards' mind map rearranged, a card written
# on in the card editor, an infinite canvas written on, lassoed and cut into
# a third card, handwriting typeset, the three cards reviewed, the set
# exported as a package and a flattened PDF and imported as a copy, the
# dark theme and a key for the eraser, and all of it found again after a
# new start.
# Usage: study_road.sh path/to/vorazo path/to/e2e_review_schedule
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"
review_schedule="$2"

# First start: the sample set is on home beside the create sheet's card.
e2e_start
e2e_shot 01-first-start
e2e_import_road_pdf 4 text
set_id="$E2E_IMPORTED_SET"
e2e_expect "the sample set was seeded" "$(e2e_sql "select count(*) from StudySets where name = '示例学习集'")" 1
e2e_expect "the PDF is a set of its own" "$(e2e_sql "select name from StudySets where id = '$set_id'")" road
of_set="studySetId = '$set_id'"
e2e_expect_window_still "the workspace has slid into place" 1270 80 -635 -360
e2e_shot 02-imported

# On page 2, a text selection and a rubber band are cut into cards with the
# second and the third quick colour of their bars.
cards="select count(*) from DocCards where $of_set"
e2e_go_to_page 2
sleep 1.5
e2e_select_text_lines
sleep 0.5
e2e_click_extract_bar -62
e2e_expect_sql "the text extract is a card" "$cards" 1
e2e_click_beside_text_lines
e2e_draw_rubber_band
sleep 0.5
e2e_click_extract_bar -31
e2e_expect_sql "the rectangle extract is the second card" "$cards" 2
e2e_click_beside_text_lines
e2e_expect "both are cut from page 2" "$(e2e_sql "select group_concat(page, ' ') from (select coalesce(
  json_extract(textExtractData, '\$[0].pageNumber'), json_extract(rectExtractData, '\$[0].pageNumber')) as page
  from DocCardContents where $of_set order by type)")" "2 2"
master_nodes="select count(*) from MindMapNodes n join MindMaps m on m.id = n.mindMapId
  where m.$of_set and m.isMaster = 1 and m.name = '主脑图'"
e2e_expect_sql "each card has its node on the mind map 主脑图" "$master_nodes" 2
e2e_shot 03-extracts

# The card column lists both cards' tiles.
e2e_grab "$E2E_ROOT/no-column.miff"
e2e_toggle_workspace_column card
e2e_expect_window_changed "the card column shows the cards" "$E2E_ROOT/no-column.miff" 3000 280 560 350 -300
e2e_shot 04-card-column

# The mind-map column is shown and the card column hidden again; the map
# lays the text card's node above the rectangle's. A long press on the
# rectangle's node and a drag onto the text's makes it the text's child.
e2e_toggle_workspace_column mind_map
e2e_expect_sql "the mind-map column is shown" "select mindMapVisible from StudyVisualInfos where $of_set" 1
e2e_toggle_workspace_column card
sleep 2
e2e_shot 05-mind-map
text_node="$(e2e_sql "select n.id from MindMapNodes n join DocCardContents c on c.cardId = n.cardId where n.$of_set and c.type = 0")"
e2e_long_press_drag_from_centre 340 190 288 -134
e2e_shot 06-dragging-node
xdotool mouseup 1
e2e_expect_sql "the dragged node is under the other" \
  "select count(*) from MindMapNodes where $of_set and parentId = '$text_node'" 1
sleep 1
# A free text typed on the map is not a step: the application places no
# new free text (neither the map's bars nor its text tool make one); only
# the free texts a set brings are edited, as the mind map road does.

# The empty map's "缩放至合适大小" fits both nodes into the column; a tap on
# the text card's node shows its bar, whose "编辑" opens the card editor.
e2e_click_from_centre 300 150
sleep 0.6
e2e_click_from_centre 305 122
sleep 1.5
e2e_shot 07-fitted
e2e_click_from_centre 150 40
sleep 1
e2e_shot 08-node-bar
e2e_click_from_centre 32 -123
e2e_expect_card_editor_open "the node bar's 编辑 opens the card editor"
sleep 1

# "添加画布" adds a canvas below the text, and the mouse writes two strokes
# on it; the editor's mode button, which lets it, is the top bar's input
# mode: all pointers write from now on.
e2e_click_from_centre -142 250
card_canvas="select '__card_canvas__' || id || '.canvas' from DocCardContents where $of_set and type = 3"
e2e_expect_sql "the canvas content is stored" "select count(*) from ($card_canvas)" 1
sleep 1
e2e_write_two_strokes_in_card_editor
e2e_expect_sql "two strokes on the card's canvas" "select count(*) from DrawPaths where filePathName = ($card_canvas)" 2
e2e_expect_sql "all pointers write" \
  "select json_extract(settingsData, '\$.drawMode') from ModuleSettings where moduleName = 'drawSettings'" 1
e2e_shot 09-card-editor
e2e_click_from_centre 238 -331
e2e_expect_sql "the closed editor stored the canvas's size" \
  "select count(*) from DocCardContents where $of_set and type = 3 and position like '{\"canvasSize\":%'" 1
sleep 1
e2e_shot 10-editor-closed

# The top bar's "添加zeri" adds an infinite canvas in a tab of its own.
e2e_toggle_workspace_column mind_map
sleep 1
e2e_click_from_centre 520 -340
sleep 1
e2e_click_from_centre -80 53
e2e_expect_sql "the infinite canvas" "select count(*) from StudyDocuments where $of_set and type = 1" 1
canvas="$(e2e_sql "select filePathName from StudyDocuments where $of_set and type = 1")"
sleep 1

# Three strokes; the eraser cuts the third, whose row goes.
canvas_strokes="select count(*) from DrawPaths where filePathName = '$canvas'"
e2e_click_from_centre $(e2e_document_tool pen "$E2E_CANVAS_TOOLS_FROM_CENTRE")
e2e_stroke_from_centre -300 -150
e2e_stroke_from_centre -300 -50
e2e_stroke_from_centre -300 50
e2e_expect_sql "three strokes on the canvas" "$canvas_strokes" 3
ids_by_height="select id from DrawPaths where filePathName = '$canvas' order by offsetYOfPage"
third="$(e2e_sql "$ids_by_height limit 1 offset 2")"
pair="$(e2e_sql "select group_concat(quote(id)) from ($ids_by_height limit 2)")"
pair_places="select group_concat(round(offsetXOfPage, 1) || ':' || round(offsetYOfPage, 1), ' ') from (select * from DrawPaths where id in ($pair) order by id)"
written="$(e2e_sql "$pair_places")"
e2e_click_from_centre $(e2e_document_tool eraser "$E2E_CANVAS_TOOLS_FROM_CENTRE")
e2e_drag_from_centre -220 10 -220 120
e2e_expect_sql "the erased stroke's row goes" "select count(*) from DrawPaths where id = '$third'" 0
e2e_expect_sql "its two pieces stay beside the others" "$canvas_strokes" 4

# The lasso takes the other two, a drag moves them, the selection's "复制"
# copies them, and the offer of a tap on empty canvas pastes them there.
e2e_click_from_centre $(e2e_document_tool lasso "$E2E_CANVAS_TOOLS_FROM_CENTRE")
e2e_lasso_canvas_pair
e2e_shot 11-lassoed
e2e_drag_from_centre -220 -80 -20 -40
sleep 0.5
e2e_shot 12-moved
e2e_click_from_centre -69 82
e2e_click_from_centre 300 250
sleep 1
e2e_click_from_centre 300 275
e2e_expect "the copies are pasted" "$(e2e_sql_changed_from "$canvas_strokes" 4)" 6
moved="$(e2e_sql_changed_from "$pair_places" "$written")"
[ "$moved" != "$written" ] || e2e_fail "the lassoed strokes did not move: still at $written"
echo "e2e: ok: the lassoed strokes moved from $written to $moved"
e2e_shot 13-pasted

# With the extraction tool a rectangle held on the canvas becomes the third
# card with its first quick colour.
e2e_click_from_centre $(e2e_document_tool extraction "$E2E_CANVAS_TOOLS_FROM_CENTRE")
e2e_hold_canvas_rectangle
e2e_click_from_centre "${E2E_CANVAS_FIRST_QUICK_COLOUR[@]}"
e2e_expect_sql "the canvas rectangle is the third card" "$cards" 3
picture="$(e2e_sql "select extractPicture from DocCardContents where filePathName = '$canvas'")"
[ -f "$E2E_ROOT/data/study_sets/$set_id/$picture" ] || e2e_fail "no picture $picture in the set folder"
echo "e2e: ok: the canvas extract's picture $picture is in the set folder"
sleep 1
e2e_shot 14-canvas-card
e2e_click_from_centre 400 250

# Back on the PDF's tab, realtime beautification is switched on and the pen
# writes 十一二三 on page 2: glyph rows take the strokes' place. One undo
# brings the strokes back; redo the glyphs, which the package then carries.
e2e_click_from_centre -421 -340
sleep 1
e2e_click_from_centre 604 -301
e2e_expect_sql "realtime beautification is on" \
  "select json_extract(settingsData, '\$.enabled') from ModuleSettings where moduleName = 'realtimeBeautifySettings'" 1
e2e_click_document_tool pen
e2e_write_shi_yi_er_san
glyphs="select group_concat(text, '') from (select text from BeautifiedHandwritingGlyphs where filePathName = 'road.pdf' order by offsetX)"
page_strokes="select count(*) from DrawPaths where filePathName = 'road.pdf'"
e2e_expect_sql "glyph rows take the strokes' place" "$glyphs" "十一二三"
e2e_expect_sql "the strokes are gone" "$page_strokes" 0
sleep 0.5
e2e_shot 15-beautified
e2e_click_from_centre -487 -301
e2e_expect_sql "undo brings the strokes back" "$page_strokes" 8
e2e_expect_sql "and takes the glyphs away" "select count(*) from BeautifiedHandwritingGlyphs where $of_set" 0
e2e_shot 16-undone
e2e_click_from_centre -455 -301
e2e_expect_sql "redo typesets them again" "$glyphs" "十一二三"

# The card column's manage mode selects all three cards and adds them to a
# first review group, named in its dialog.
e2e_toggle_workspace_column card
sleep 1.5
e2e_click_from_centre 576 339
e2e_click_from_centre 372 337
e2e_click_from_centre 465 337
sleep 1
e2e_shot 17-group-name
xdotool type --delay 40 "Road group"
xdotool key Return
e2e_expect_sql "the three cards are in the group" \
  "select count(*) from ReviewCards r join ReviewCardGroups g on g.id = r.groupId where g.name = 'Road group' and r.$of_set" 3
e2e_click_from_centre 576 339
e2e_toggle_workspace_column card
sleep 1

# The "复习" tab on home shows the group; its "开始复习" starts a session in
# which the first card is answered "较难" and comes back at the end, the
# others "一般", and the first again "一般".
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre -551 -205
sleep 1
e2e_shot 18-review-tab
e2e_click_from_centre 505 5
sleep 1
e2e_shot 19-session
for rating in -411 0 0 0; do e2e_rate_review_card "$rating"; done
records="select count(*) from ReviewRecords r join ReviewCards c on c.id = r.reviewCardId where c.$of_set"
e2e_expect_sql "every answer is recorded" "$records" 4
e2e_expect_sql "one of them 较难" \
  "select group_concat(difficulty, '') from (select difficulty from ReviewRecords order by reviewedAt)" 0111
sleep 1
e2e_shot 20-completed
# Each card's stored schedule is what the app's scheduler gives for its
# answers at their recorded times.
review_settings="$(e2e_sql "select settingsData from ModuleSettings where moduleName = 'reviewSettings'")"
while read -r card answers; do
  # shellcheck disable=SC2086
  e2e_expect "the schedule of review card $card" \
    "$(e2e_sql "select fsrsCardData, nextReviewTime, lastReviewTime from ReviewCards where id = '$card'")" \
    "$("$review_schedule" "$review_settings" "$card" $answers)"
done < <(e2e_sql "select reviewCardId || ' ' || group_concat(difficulty || ':' || reviewedAt, ' ')
  from (select * from ReviewRecords order by reviewedAt) group by reviewCardId")
e2e_click_from_centre -115 120
sleep 1

# The set, first on home since it was opened last, is exported as a package
# and imported as a copy: each table of the set's content holds as many of
# the copy's rows as of the set's, under ids of their own. What the device
# keeps for itself (caches, import and view states, sync bookkeeping) is
# not content.
e2e_click_from_centre -551 -257
sleep 1
package="$E2E_ROOT/road.qv"
e2e_export_first_set_package "$package"
e2e_import_package_as_copy "$package"
e2e_expect_sql "the copy is made" "select count(*) from StudySets where name = 'road 副本'" 1
copy_id="$(e2e_sql "select id from StudySets where name = 'road 副本'")"
set_tables="$(e2e_sql "select m.name from sqlite_master m where m.type = 'table' and exists
  (select 1 from pragma_table_info(m.name) where name = 'studySetId' collate nocase) and m.name not like 'Sync%'
  and m.name not like '%States' and m.name not in ('StudySets', 'StrokeCacheRevisions', 'CloudStudySetCache')
  order by m.name")"
rows_per_table() {
  local table
  for table in $set_tables; do echo "$table $(e2e_sql "select count(*) from $table where studySetId = '$1'")"; done
  echo "ReviewRecords $(e2e_sql "select count(*) from ReviewRecords r join ReviewCards c on c.id = r.reviewCardId where c.studySetId = '$1'")"
}
e2e_expect "the copy holds as many rows in each table" "$(rows_per_table "$copy_id")" "$(rows_per_table "$set_id")"
shared_ids=0
for table in $set_tables; do
  shared_ids=$((shared_ids + $(e2e_sql "select count(*) from $table where studySetId = '$copy_id' and id in
    (select id from $table where studySetId = '$set_id')" 2>/dev/null || echo 0)))
done
e2e_expect "the copy's rows have ids of their own" "$shared_ids" 0
sleep 1
e2e_shot 21-copy-imported

# The copy, first on home, opens as the set does, now second.
e2e_click_from_centre -71 -123
e2e_expect_window_still "the copy has opened" 1270 80 -635 -360
e2e_grab "$E2E_ROOT/copy.miff"
e2e_shot 22-copy-opened
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre 89 -123
e2e_expect_window_like "the set opens as its copy does" "$E2E_ROOT/copy.miff" 10

# Its PDF is exported flattened: as many pages as the document holds.
flattened="$E2E_ROOT/flattened.pdf"
e2e_export_first_document_flattened "$flattened" 4 23-export
# A document whose pages were never reordered or added to keeps no page
# order: its pages are those of its file.
pages="$(e2e_sql "select json_array_length(pageOrder) from StudyDocuments where $of_set and filePathName = 'road.pdf'")"
[ -n "$pages" ] || pages="$(qpdf --show-npages "$E2E_ROOT/data/study_sets/$set_id/road.pdf")"
e2e_expect "the flattened PDF has the document's pages" "$(pdfinfo "$flattened" | sed -n 's/^Pages: *//p')" "$pages"
e2e_expect "and no text left to edit" "$(pdffonts "$flattened" | tail -n +3 | wc -l)" 0

# Settings: the dark theme, and E bound to the eraser.
e2e_click_from_centre -605 -340
sleep 1
e2e_choose_dark_theme
e2e_expect "the theme is stored" "$(e2e_preference app_theme_mode)" '"dark"'
e2e_shot 24-dark-settings
e2e_bind_e_to_eraser
e2e_close

# The next start is dark; in the set, first on home again, E chooses the
# eraser.
e2e_start
e2e_shot 25-dark-home
e2e_click_from_centre -71 -123
e2e_expect_window_still "the set has opened in the dark" 1270 80 -635 -360
e2e_expect_e_chooses_eraser 26-eraser-key

# Closed and started again, the set opens as it was left, with every row.
kept_rows_of() {
  local table
  for table in $set_tables; do e2e_sql "select * from $table where studySetId = '$set_id' order by id"; done
  e2e_sql "select r.* from ReviewRecords r join ReviewCards c on c.id = r.reviewCardId where c.$of_set order by r.id"
}
kept_rows="$(kept_rows_of)"
sleep 1
e2e_grab "$E2E_ROOT/before-restart.miff"
e2e_shot 27-before-restart
e2e_close
e2e_start
e2e_click_from_centre -71 -123
e2e_expect_window_like "the set reopens as it was left" "$E2E_ROOT/before-restart.miff" 10
e2e_shot 28-reopened
e2e_expect "the rows are kept" "$(kept_rows_of)" "$kept_rows"
e2e_close
e2e_trace_figures
echo "e2e: the road passed"
