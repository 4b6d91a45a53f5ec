#!/usr/bin/env bash
# The main road of a user through the running application, driven from
# outside. Usage: main_road.sh path/to/vorazo path/to/e2e_drag_source
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1" "$2"

# First start: the privacy consent is asked once and accepted.
e2e_start
e2e_shot 01-consent
e2e_expect "no consent before it is given" "$(e2e_preference privacy_agreement_accepted)" null
e2e_accept_privacy_consent
e2e_shot 02-home

# A study set is made through the create sheet and its dialog.
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "E2E set"
xdotool key Return
e2e_expect_sql "the new study set" "select name from StudySets where name = 'E2E set'" "E2E set"
sleep 1
e2e_shot 03-created

# It opens into the workspace, which records the opening, and goes home again.
e2e_click_to_new_screen "the set's workspace" -71 -123
e2e_shot 04-workspace
e2e_expect "the opening is recorded" "$(e2e_sql "select lastOpenTime > creationTime from StudySets where name = 'E2E set'")" 1
e2e_click_from_centre -605 -340
sleep 1
e2e_shot 05-home-again

# The create sheet's "导入文件" refuses a file of no supported type typed
# into its dialog, and a path at which no file stands: a pipe named like a
# PDF, which the dialog lets through as existing, as it does a file that
# has just gone. The user is told which types it takes, and no set is made.
printf 'notes' >"$E2E_ROOT/handout.TXT"
mkfifo "$E2E_ROOT/pipe.pdf"
sets_before="$(e2e_sql "select count(*) from StudySets")"
e2e_pick_file_on_home "$E2E_ROOT/handout.TXT"
e2e_expect_error_notice "home refuses a text file" "仅支持 PDF、DOC、DOCX、PPT、PPTX" 1
e2e_shot 05a-text-file-refused
e2e_pick_file_on_home "$E2E_ROOT/pipe.pdf"
e2e_expect_error_notice "home refuses a path with no file" "仅支持 PDF、DOC、DOCX、PPT、PPTX" 2
e2e_expect "no set is made for them" "$(e2e_sql "select count(*) from StudySets")" "$sets_before"

# A PDF picked through the create sheet's "导入文件" becomes a set of its own:
# its path is typed into the file dialog.
python3 "$here/write_pdf.py" "$E2E_ROOT/road.pdf"
e2e_pick_file_on_home "$E2E_ROOT/road.pdf" 06-file-dialog
e2e_expect_log "the imported set opens on its first page" "document.first_page_painted" 1
e2e_expect_window_still "the workspace has slid into place" 1270 80 -635 -360
e2e_shot 07-imported
imported="$(e2e_sql "select studysetId from StudyDocuments where filePathName = 'road.pdf'")"
[ -n "$imported" ] || e2e_fail "no document row for the imported PDF"
e2e_expect "the imported set" "$(e2e_sql "select name from StudySets where id = '$imported'")" "road"
cmp -s "$E2E_ROOT/road.pdf" "$E2E_ROOT/data/study_sets/$imported/road.pdf" || e2e_fail "the PDF was not copied into its set"
echo "e2e: ok: the PDF is copied into its set"

# The workspace's "添加文档" refuses them as home did: nothing joins the set.
set_documents_query="select count(*) from StudyDocuments where studysetId = '$imported'"
e2e_pick_file_in_workspace "$E2E_ROOT/handout.TXT"
e2e_expect_error_notice "the workspace refuses a text file" "仅支持 PDF、DOC、DOCX、PPT、PPTX" 3
e2e_shot 07a-text-file-refused-in-workspace
e2e_pick_file_in_workspace "$E2E_ROOT/pipe.pdf"
e2e_expect_error_notice "the workspace refuses a path with no file" "仅支持 PDF、DOC、DOCX、PPT、PPTX" 4
e2e_expect "nothing joins the set" "$(e2e_sql "$set_documents_query")" 1

# With the top bar's input mode on "all pointers write", the pen of the
# toolbar writes on the page with the mouse: three strokes are stored. The
# first is the one the lasso and the eraser work on; the other two lie
# below the lasso's loop and beside the eraser's line.
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
e2e_stroke_from_centre -80 20
e2e_expect_sql "the first stroke is stored" "select count(*) from DrawPaths where filePathName = 'road.pdf'" 1
road_stroke="$(e2e_sql "select id from DrawPaths where filePathName = 'road.pdf'")"
e2e_stroke_from_centre -200 150
e2e_stroke_from_centre -200 230
e2e_expect_sql "three strokes are stored" "select count(*) from DrawPaths where filePathName = 'road.pdf'" 3
e2e_shot 08-strokes
other_ids="$(e2e_sql "select group_concat(quote(id)) from DrawPaths where filePathName = 'road.pdf' and id != '$road_stroke'")"
other_strokes_query="select * from DrawPaths where id in ($other_ids) order by id"
other_strokes="$(e2e_sql "$other_strokes_query")"
stroke_query="select offsetXOfPage || ',' || offsetYOfPage from DrawPaths where id = '$road_stroke'"
written_at="$(e2e_sql "$stroke_query")"

# The lasso circles the stroke and carries it down to the right once the
# selection shows, with its tool bar below it; the move is stored once the
# selection is let go by a press beside the page.
e2e_click_document_tool lasso
e2e_grab "$E2E_ROOT/before-lasso.miff"
e2e_path_from_centre -110 -10 110 -10 110 110 -110 110 -110 -10
e2e_expect_window_changed "the lasso selects the stroke" "$E2E_ROOT/before-lasso.miff" 2000 260 60 -120 90
e2e_shot 09-lasso
e2e_drag_from_centre -25 50 75 170
sleep 0.5
e2e_click_from_centre -345 230
moved_to="$(e2e_sql_changed_from "$stroke_query" "$written_at")"
e2e_shot 10-moved
[ "$moved_to" != "$written_at" ] || e2e_fail "the lassoed stroke did not move: still at $written_at"
echo "e2e: ok: the lassoed stroke moved from $written_at to $moved_to"
e2e_expect "the strokes outside the loop stay" "$(e2e_sql "$other_strokes_query")" "$other_strokes"

# Undo takes the move back, redo does it again.
e2e_click_from_centre -487 -301
e2e_expect_sql "the move is undone" "$stroke_query" "$written_at"
e2e_click_from_centre -455 -301
e2e_expect_sql "the move is redone" "$stroke_query" "$moved_to"

# A text box is placed on the page and Latin and Chinese text typed into it;
# the row is written when the box is left. The text ends in Latin: xdotool
# takes back the key it lent a Chinese character as soon as it has typed
# it, and a last one may be read after that.
e2e_click_document_tool text
e2e_click_from_centre -125 -90
xdotool type --delay 40 "Road 你好 note"
sleep 0.3
e2e_shot 11-text
e2e_click_from_centre -345 230
e2e_expect_sql "the text box is stored" \
  "select json_extract(data, '\$[0].char') from TextOrPictureInfos where filePathName = 'road.pdf'" "Road 你好 note"

# The eraser, dragged across the middle of the moved stroke, cuts it: its
# row goes and the two pieces either side of the cut are stored, each
# narrower than the stroke and together short of it by what was erased.
# The other strokes keep their rows.
road_stroke_width="$(e2e_sql "select width from DrawPaths where id = '$road_stroke'")"
e2e_click_document_tool eraser
e2e_drag_from_centre 100 130 100 210
e2e_expect_sql "the erased stroke's row goes" "select count(*) from DrawPaths where id = '$road_stroke'" 0
pieces_query="select count(*), sum(width) < $road_stroke_width from DrawPaths where filePathName = 'road.pdf' and id not in ($other_ids)"
e2e_expect_sql "the two pieces of the cut stroke are short of it" "$pieces_query" "2|1"
e2e_expect "the strokes beside the eraser stay" "$(e2e_sql "$other_strokes_query")" "$other_strokes"
e2e_shot 12-erased

# Page 3 is typed into the page field; the view is stored as the
# document's matrix, whose scale grows with Ctrl and the wheel.
position_query="select position from StudyDocuments where filePathName = 'road.pdf'"
matrix_query="select json_extract(position, '\$[0]') || ',' || json_extract(position, '\$[13]') from StudyDocuments where filePathName = 'road.pdf'"
# Pages are 600 points high with 25 between them; the top of the view is
# what the matrix moves up, in points at its scale (stored to 15 digits).
page_in_view() {
  python3 -c 'import sys; scale, dy = map(float, sys.argv[1].split(",")); print(int(round(-dy / scale, 3) // 625) + 1)' "$1"
}
first_page_view="$(e2e_sql "$matrix_query")"
e2e_go_to_page 3
for _ in $(seq 1 25); do
  third_page_view="$(e2e_sql "$matrix_query")"
  [ "$(page_in_view "$third_page_view")" = 3 ] && break
  sleep 0.2
done
e2e_expect "page 3 is in view ($third_page_view)" "$(page_in_view "$third_page_view")" 3
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" keydown ctrl click 4 click 4 keyup ctrl
zoomed_view="$(e2e_sql_changed_from "$matrix_query" "$third_page_view")"
python3 -c 'import sys; a, b = (float(v.split(",")[0]) for v in sys.argv[1:]); sys.exit(0 if b > a * 1.2 else 1)' \
  "$third_page_view" "$zoomed_view" || e2e_fail "Ctrl and the wheel did not zoom in: $third_page_view to $zoomed_view"
e2e_expect "the zoomed view keeps page 3" "$(page_in_view "$zoomed_view")" 3
echo "e2e: ok: the view went from $first_page_view to $zoomed_view"
e2e_shot 14-page-3-zoomed

# A layer is added from the layer panel and becomes the current one: a
# stroke written now is on it. Hidden and shown again, it keeps its row.
e2e_click_from_centre 572 -340
e2e_click_from_centre 427 -257
layer_query="select id from DocumentLayers where filePathName = 'road.pdf' and sortIndex = 0"
e2e_expect_sql "the added layer" "select count(*) from DocumentLayers where filePathName = 'road.pdf'" 2
added_layer="$(e2e_sql "$layer_query")"
e2e_click_from_centre 554 -294
e2e_click_document_tool pen
e2e_stroke_from_centre -80 20
e2e_expect_sql "the stroke is on the added layer" \
  "select count(*) from DrawPaths where filePathName = 'road.pdf' and layerId = '$added_layer' and pageNumber = 3" 1
visibility_query="select isVisible from DocumentLayers where id = '$added_layer'"
e2e_click_from_centre 572 -340
e2e_click_from_centre 482 -199
e2e_expect_sql "the layer is hidden" "$visibility_query" 0
e2e_shot 15-layer-hidden
e2e_click_from_centre 482 -199
e2e_expect_sql "the layer is shown" "$visibility_query" 1
e2e_click_from_centre 554 -294
e2e_shot 16-layer-shown

# A tape is laid across the page's blue bar, which runs from 280 to 340
# points down page 3; a tap reveals what it covers.
e2e_click_document_tool tape
e2e_drag_from_centre -150 130 50 130
tape_query="select isVisual from Tapes where filePathName = 'road.pdf'"
e2e_expect_sql "the tape covers" "$tape_query" 1
e2e_expect "the tape lies on the bar of page 3" \
  "$(e2e_sql "select pageNumber, startY between 280 and 340 and endY = startY from Tapes where filePathName = 'road.pdf'")" "3|1"
e2e_shot 13-tape
e2e_click_from_centre -50 130
e2e_expect_sql "the tape is revealed" "$tape_query" 0

# Closed and started again, the app keeps every row, and the set reopens
# on the same page at the same zoom with the same ink.
kept_rows_of() {
  local table
  for table in DrawPaths Tapes DocumentLayers TextOrPictureInfos; do e2e_sql "select * from $table order by 1"; done
}
kept_rows="$(kept_rows_of)"
kept_position="$(e2e_sql "$position_query")"
sleep 1
e2e_grab "$E2E_ROOT/before-restart.miff"
e2e_close
e2e_start
e2e_click_from_centre -71 -123
e2e_expect_window_like "the set reopens as it was left" "$E2E_ROOT/before-restart.miff" 10
e2e_shot 17-reopened
e2e_expect "the view is kept" "$(e2e_sql "$position_query")" "$kept_position"
e2e_expect "the rows are kept" "$(kept_rows_of)" "$kept_rows"

# The pen's setting panel opens on a second press of the pen and closes on a
# press beside it; the probe is a point of the page that the panel covers.
e2e_click_document_tool pen
page_colour="$(e2e_colour_from_centre -132 2)"
e2e_click_document_tool pen
e2e_shot 18-pen-panel
[ "$(e2e_colour_from_centre -132 2)" != "$page_colour" ] || e2e_fail "the pen panel did not open"
echo "e2e: ok: the pen panel is open"
e2e_click_from_centre 455 130
e2e_expect "the pen panel is closed" "$(e2e_colour_from_centre -132 2)" "$page_colour"

# The more menu's "添加页面" takes pages from another PDF through its
# "导入文件", whose dialog takes only PDFs; the pipe named like one is
# refused as no PDF file, and no page is added.
pages_query="select pageOrder from StudyDocuments where filePathName = 'road.pdf'"
page_order="$(e2e_sql "$pages_query")"
e2e_click_document_tool more
e2e_click_from_centre 419 -226
sleep 0.5
e2e_click_from_centre -97 47
sleep 1
xdotool type --delay 20 "$E2E_ROOT/pipe.pdf"
xdotool key Return
e2e_expect_error_notice "the page import refuses a path with no file" "PDF 文件不存在" 1
e2e_shot 18a-no-pdf-file
e2e_expect "no page is added" "$(e2e_sql "$pages_query")" "$page_order"

# A blank page is added after the current one, page 3, through the more menu.
e2e_click_document_tool more
e2e_click_from_centre 419 -226
sleep 0.5
e2e_shot 19-add-page
e2e_click_from_centre 51 -74
e2e_expect_sql "the blank page's row" "select pageNumber from ExPages where filePathName = 'road.pdf'" 4
e2e_expect_sql "the page order" "select json_array_length(pageOrder) from StudyDocuments where filePathName = 'road.pdf'" 5
e2e_shot 20-blank-page

# Held for half a second, the document's tab is carried onto the right half
# of the page: the pane splits into two viewports.
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2 - 425))" "$((Y + HEIGHT / 2 - 341))" mousedown 1
sleep 0.8
xdotool mousemove "$((X + WIDTH / 2 - 300))" "$((Y + HEIGHT / 2 - 200))"
sleep 0.3
xdotool mousemove "$((X + WIDTH / 2 + 300))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool mousemove "$((X + WIDTH / 2 + 310))" "$((Y + HEIGHT / 2 + 10))"
sleep 0.5
xdotool mouseup 1
sleep 2
e2e_shot 21-split
e2e_expect "the pane is split" \
  "$(e2e_sql "select json_array_length(pdfViewPortWidths) from StudyDocumentVisualInfos where studySetId = '$imported'")" 2

# Files dragged from outside onto the workspace go into the open set; an
# Office document cannot be converted here, and the user is told so.
cp "$E2E_ROOT/road.pdf" "$E2E_ROOT/extra.pdf"
e2e_drop_file "$E2E_ROOT/extra.pdf" "" 21a-dragging-over-workspace
e2e_expect "the drag over the window shows the import badge" "$E2E_DROP_BADGE_COLOUR" "srgb(31,111,235)"
e2e_expect_sql "the PDF dropped on the workspace joins the set" \
  "select count(*) from StudyDocuments where studysetId = '$imported' and filePathName = 'extra.pdf'" 1
sleep 0.5
e2e_shot 22-dropped-on-workspace
printf 'PK' >"$E2E_ROOT/report.docx"
e2e_drop_file "$E2E_ROOT/report.docx" 23-office-notice
e2e_expect "the Office file is not imported" "$(e2e_sql "select count(*) from StudyDocuments where filePathName like 'report%'")" 0

# On home a dropped PDF asks where it goes; into the set that holds it
# already, the conflict dialog offers a copy under a numbered name.
e2e_click_from_centre -605 -340
sleep 1
e2e_drop_file "$E2E_ROOT/road.pdf"
sleep 0.5
e2e_shot 24-import-target
e2e_click_from_centre 7 65
sleep 0.5
e2e_shot 25-conflict
e2e_click_from_centre 144 59
e2e_expect_sql "the copy's row" \
  "select count(*) from StudyDocuments where studysetId = '$imported' and filePathName = 'road(1).pdf'" 1
sleep 1
e2e_shot 26-copy-imported

# A page saved under a PDF's name, dropped on the workspace, is refused with
# its reason; nothing of it joins the set.
printf '<html><body>404</body></html>' >"$E2E_ROOT/page.pdf"
e2e_drop_file "$E2E_ROOT/page.pdf" 26a-not-a-pdf
e2e_expect_log "the page named .pdf is refused" "“page.pdf”不是有效的 PDF 文件" 1
e2e_expect "nothing of it is added" "$(e2e_sql "select count(*) from StudyDocuments where filePathName like 'page%'")" 0
[ ! -e "$E2E_ROOT/data/study_sets/$imported/page.pdf" ] || e2e_fail "the page was copied into the set"

# A PDF that needs a password, picked on home, is refused with its reason:
# the document view could never open it. No set is made for it.
qpdf --encrypt secret owner-secret 256 -- "$E2E_ROOT/road.pdf" "$E2E_ROOT/locked.pdf"
sets_before="$(e2e_sql "select count(*) from StudySets")"
e2e_click_from_centre -605 -340
e2e_pick_file_on_home "$E2E_ROOT/locked.pdf"
e2e_expect_log "the locked PDF is refused" "“locked.pdf”受密码保护，请先移除密码再导入" 1
e2e_shot 26b-password-refused
e2e_expect "no set is made for it" "$(e2e_sql "select count(*) from StudySets")" "$sets_before"
e2e_close

# A second start remembers the consent and keeps the sample set.
e2e_start
e2e_shot 27-second-start
e2e_expect "the sample set was seeded once" \
  "$(e2e_sql "select count(*) from StudySets where name = '示例学习集'")" 1

# On home the set goes to the trash through its card's menu and comes back
# from the trash view.
trashed_query="select trashedAt is not null from StudySets where id = '$imported'"
e2e_click_from_centre -59 -17
e2e_click_from_centre -113 -48
e2e_expect_sql "the set is in the trash" "$trashed_query" 1
e2e_click_from_centre -553 -102
e2e_shot 28-trash
e2e_click_from_centre 480 -168
e2e_expect_sql "the set is restored" "$trashed_query" 0
e2e_click_from_centre -553 -258
e2e_shot 29-restored
e2e_close
e2e_expect "the consent is kept" "$(e2e_preference privacy_agreement_accepted)" true
e2e_expect "the start reached the home screen" "$(e2e_preference startup_diagnostics_stage)" '"home.first_frame"'
e2e_expect "the sets are kept, the sample among them" "$(e2e_sql 'select count(*) from StudySets where trashedAt is null')" 3

# Killed the moment a document's deletion reaches its file or its row, the
# app starts again with the document either there with its file, or gone
# with nothing left in its place. Undo takes back the adding of a dropped
# PDF, which deletes it.
e2e_start
e2e_click_from_centre -71 -123
sleep 3
doomed_query="select count(*) from StudyDocuments where filePathName = 'doomed.pdf'"
cp "$E2E_ROOT/road.pdf" "$E2E_ROOT/doomed.pdf"
e2e_drop_file "$E2E_ROOT/doomed.pdf"
e2e_expect_sql "the PDF to delete joins the set" "$doomed_query" 1
doomed_set="$E2E_ROOT/data/study_sets/$(e2e_sql "select studysetId from StudyDocuments where filePathName = 'doomed.pdf'")"
doomed="$doomed_set/doomed.pdf"
e2e_click_from_centre -487 -301
for _ in $(seq 1 100); do
  [ -f "$doomed" ] && [ "$(e2e_sql "$doomed_query")" = 1 ] || break
  sleep 0.02
done
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
if [ "$(e2e_sql "$doomed_query")" = 0 ] && [ ! -f "$doomed" ]; then
  cmp -s "$E2E_ROOT/road.pdf" "$doomed_set/.undo/document_delete/"*/doomed.pdf ||
    e2e_fail "the deleted document's file is in no backup"
fi
e2e_start
e2e_shot 30-after-kill
if [ "$(e2e_sql "$doomed_query")" = 1 ]; then
  cmp -s "$E2E_ROOT/road.pdf" "$doomed" || e2e_fail "the document is back without its file"
  echo "e2e: ok: the document the kill stopped deleting is there with its file"
else
  [ ! -e "$doomed" ] || e2e_fail "the deleted document left its file behind"
  echo "e2e: ok: the deleted document is gone with its file"
fi
e2e_close

# A PDF of 300 pages imported the same way: page 300 typed into the page
# field reads whole there, as wide as the "300" of the page count beside it.
# The ink of the field and the count is split where it has gaps; the last
# three runs are the field's digits, the slash and the count.
page_field_ink_fits() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  e2e_grab - | convert miff:- -crop "120x20+$((X + WIDTH / 2 - 610))+$((Y + HEIGHT / 2 - 311))" \
    -colorspace gray -depth 8 txt:- | python3 -c '
import re, sys
pixels = {(int(m[1]), int(m[2])): float(m[3]) for m in re.finditer(r"^(\d+),(\d+): \(\s*([\d.]+)", sys.stdin.read(), re.M)}
width, height = max(x for x, _ in pixels) + 1, max(y for _, y in pixels) + 1
inked = [any(abs(pixels[x, y] - pixels[0, 0]) > 80 for y in range(height)) for x in range(width)]
runs = [m.span() for m in re.finditer(r"1+(?:0{1,3}1+)*", "".join("01"[i] for i in inked))]
glyphs = [end - start for start, end in runs if end - start > 2]  # not the caret
print(glyphs)
sys.exit(0 if len(glyphs) >= 3 and glyphs[-3] >= glyphs[-1] - 1 else 1)'
}
python3 "$here/write_pdf.py" "$E2E_ROOT/long.pdf" 300
e2e_start
e2e_pick_file_on_home "$E2E_ROOT/long.pdf"
e2e_expect_log "the long PDF opens" "document.first_page_painted" 1
e2e_expect_window_still "the workspace has slid into place" 1270 80 -635 -360
e2e_click_from_centre -557 -301
xdotool key ctrl+a
xdotool type "300"
xdotool key Return
for _ in $(seq 1 25); do page_field_ink_fits >"$E2E_ROOT/ink.txt" && break; sleep 0.2; done
page_field_ink_fits >"$E2E_ROOT/ink.txt" || e2e_fail "page 300 is cut in the page field: ink widths $(cat "$E2E_ROOT/ink.txt")"
echo "e2e: ok: page 300 reads whole in the page field"
e2e_shot 31-page-300
e2e_close
e2e_trace_figures
echo "e2e: the road passed"
