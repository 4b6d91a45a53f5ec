#!/usr/bin/env bash
# The road of the extraction tool through the running application, driven
# from outside with the mouse: a text selection across lines, a rubber
# band, cards made from both with the quick colours of their bars, the bar
# of a tapped extract, continuous extraction, undo of each step, pasting
# the X clipboard's text with the paste bar, a tap on the pasted text box
# and its move with undo, the corner drag of a stored
# rectangle extract with its undo, the default styles of the tool's
# panel, and the translation of a selection in the card panel.
# Usage: extraction_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

count_of() { e2e_sql "select count(*) from $1"; }

# The consent, then a PDF of text lines imported as a set of its own; the
# workspace opens with the extraction tool and its default styles stored.
e2e_start
e2e_accept_privacy_consent
python3 "$here/write_pdf.py" "$E2E_ROOT/text.pdf" 4 text
e2e_pick_file_on_home "$E2E_ROOT/text.pdf"
e2e_expect_log "the imported set opens on its first page" "document.first_page_painted" 1
e2e_expect_window_still "the workspace has slid into place" 1270 80 -635 -360
e2e_shot extraction-01-opened
e2e_expect_sql "the default extract styles are stored" \
  "select settingsData from ModuleSettings where moduleName = 'autoExtractSettings'" \
  '{"defaultTextStyle":0,"defaultRectStyle":0}'
set_id="$(e2e_sql "select studysetId from StudyDocuments where filePathName = 'text.pdf'")"
[ -n "$set_id" ] || e2e_fail "no document row for the imported PDF"
set_dir="$E2E_ROOT/data/study_sets/$set_id"

# Page 3 is typed into the page field. A drag across its lines selects
# them and shows the text bar; a drag beside the text draws a rubber band,
# which stays with its unsaved card while its bar waits.
e2e_go_to_page 3
sleep 1.5
e2e_grab "$E2E_ROOT/before-selection.miff"
e2e_select_text_lines
e2e_expect_window_changed "a drag across the lines of page 3 selects them" "$E2E_ROOT/before-selection.miff" 1500 \
  240 110 -180 -180
e2e_shot extraction-02-text-selection
# The text bar lies where the band begins: a tap beside it closes it first.
e2e_click_beside_text_lines
e2e_grab "$E2E_ROOT/before-band.miff"
e2e_draw_rubber_band
e2e_expect_window_changed "a drag beside the text draws a rubber band" "$E2E_ROOT/before-band.miff" 200 \
  100 120 95 -45
e2e_shot extraction-03-rubber-band
e2e_expect "no card is made while the bar waits" "$(e2e_sql 'select count(*) from DocCards')" 0
e2e_shot extraction-03b-rect-bar
e2e_extract_bar_swatch >/dev/null || e2e_fail "the rectangle bar is not shown"


# A tap beside the bar lets the rectangle go with it.
e2e_click_beside_text_lines
e2e_expect "the barrier tap closes the bar and keeps no card" "$(count_of DocCards)" 0
e2e_extract_bar_swatch >/dev/null && e2e_fail "the bar stayed after a tap beside it"

# The text selection again, coloured with the second quick colour: one
# card, one content and one mind-map node.
nodes_before="$(count_of MindMapNodes)"
e2e_select_text_lines
sleep 0.5
e2e_shot extraction-03c-text-bar
e2e_click_extract_bar -62
sleep 1.5
e2e_expect "a quick colour makes one card" "$(count_of DocCards)" 1
e2e_expect "with one content" "$(count_of DocCardContents)" 1
e2e_expect "and one node on the map" "$(count_of MindMapNodes)" "$((nodes_before + 1))"
e2e_expect "in the colour picked" "$(e2e_sql 'select color from DocCards')" 4294964637
text_card="$(e2e_sql 'select id from DocCards')"
e2e_extract_bar_swatch >/dev/null || e2e_fail "the selected card's bar did not follow"
e2e_shot extraction-03d-selected-card-bar
e2e_click_beside_text_lines

# The rectangle, coloured with the third: its picture is in the set folder.
e2e_draw_rubber_band
sleep 0.5
e2e_click_extract_bar -31
for _ in $(seq 1 20); do
  [ "$(count_of DocCards)" = 2 ] && break
  sleep 0.25
done
e2e_expect "a quick colour on the rectangle bar makes the second card" "$(count_of DocCards)" 2
picture="$(e2e_sql "select extractPicture from DocCardContents where type = 1")"
[ -f "$set_dir/$picture" ] || e2e_fail "no picture $picture in the set folder"
identify -format '%m' "$set_dir/$picture" | grep -q JPEG || e2e_fail "the picture is no JPEG"
echo "e2e: ok: the rectangle's picture $picture is in the set folder"
e2e_shot extraction-03e-rect-card
e2e_click_beside_text_lines

# A tap on the text extract shows its bar; "连续摘录" appends the next two
# selections to it, without a bar.
e2e_click_from_centre -100 -150
sleep 0.5
e2e_extract_bar_swatch >/dev/null || e2e_fail "a tap on the extract shows no bar"
e2e_shot extraction-03f-tapped-card-bar
e2e_click_extract_bar -178
e2e_drag_from_centre -150 -60 0 -40
sleep 1
e2e_drag_from_centre -150 0 0 20
sleep 1
e2e_expect "continuous extraction appends both selections" \
  "$(e2e_sql "select count(*) from DocCardContents where cardId = '$text_card'")" 3
e2e_expect "and makes no card of its own" "$(count_of DocCards)" 2
e2e_shot extraction-03g-continuous

# Undo, once for each step: the two appends, the rectangle card with its
# picture, the text card with its node.
for expected in 2 1; do
  e2e_click_from_centre -487 -301
  sleep 0.8
  e2e_expect "undo takes an append away" \
    "$(e2e_sql "select count(*) from DocCardContents where cardId = '$text_card'")" "$expected"
done
e2e_click_from_centre -487 -301
sleep 0.8
e2e_expect "undo takes the rectangle card away" "$(count_of DocCards)" 1
[ -f "$set_dir/$picture" ] && e2e_fail "undo left the picture $picture behind"
e2e_click_from_centre -487 -301
sleep 0.8
e2e_expect "undo takes the text card away" "$(count_of DocCards)" 0
e2e_expect "and its node" "$(count_of MindMapNodes)" "$nodes_before"

# Text on the X clipboard, pasted with the paste bar on an empty place.
printf 'road paste text' | xclip -selection clipboard
e2e_click_from_centre 135 230
sleep 1
e2e_shot extraction-03h-paste-bar
e2e_click_from_centre 135 258
sleep 1
e2e_expect "the paste bar adds a text box" "$(count_of TextOrPictureInfos)" 1
e2e_shot extraction-03i-pasted

# A tap on the pasted text box selects it and shows its bar; a drag moves
# it, and one undo puts it back.
e2e_click_from_centre 135 230
sleep 0.5
e2e_shot extraction-03j-object-bar
box_query="select offsetX || ',' || offsetY from TextOrPictureInfos"
box_before="$(e2e_sql "$box_query")"
e2e_drag_from_centre 135 230 55 270
moved_box="$(e2e_sql_changed_from "$box_query" "$box_before")"
[ "$moved_box" != "$box_before" ] || e2e_fail "the drag did not move the text box"
echo "e2e: ok: the drag moved the text box to $moved_box"
e2e_shot extraction-03k-object-moved
e2e_click_from_centre -487 -301
e2e_expect_sql "undo puts the text box back" "$box_query" "$box_before"

# A rectangle extract is put into note.db while the app is closed: 120 by
# 80 points at (200, 300) of page 1, with its picture beside the PDF.
e2e_close
convert -size 240x160 xc:'#E53935' "$set_dir/seed.jpg"
cp "$set_dir/seed.jpg" "$E2E_ROOT/seed-before.jpg"
now="$(date +%s%3N)"
seed_pieces='[{"rect":[{"pageNumber":1,"offset":{"dx":200.0,"dy":300.0},"width":120.0,"height":80.0}],"pageNumber":1}]'
e2e_sql "insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
  values ('seed-card', '$set_id', 4293892762, '[\"\"]', '[]', '[\"seed-content\"]', $now, $now)"
e2e_sql "insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData,
  rectExtractData, pickText, styledTextJson, extractPicture, position, creationTime, sortIndex,
  includeHyperLinks, extractDisplayStyle, coordinateUnitVersion)
  values ('seed-content', 'seed-card', '$set_id', 'text.pdf', 1, 4293892762, '[]', '$seed_pieces', 'seed text', '',
  'seed.jpg', '', $now, 0, '[]', null, 1)"
# The set opened again on its first page.
reopen_on_page_one() {
  e2e_start
  e2e_click_from_centre -71 -123
  sleep 2
  e2e_go_to_page 1
  sleep 1.5
}
reopen_on_page_one

# A tap near its bottom selects it and shows its corners, and its bar below
# the tap, clear of the corners; its bottom-right corner, at (320, 380) of
# the page, is dragged 40 pixels down and right. The row gets
# the wider and taller piece, an empty pick text and a new picture; undo
# brings back both.
e2e_click_from_centre 60 118
sleep 0.5
e2e_shot extraction-04-rect-selected
pieces_query="select rectExtractData from DocCardContents where id = 'seed-content'"
e2e_drag_from_centre 129 126 169 166
moved="$(e2e_sql_changed_from "$pieces_query" "$seed_pieces")"
[ "$moved" != "$seed_pieces" ] || e2e_fail "the corner drag did not change the rectangle"
echo "e2e: ok: the corner drag stored $moved"
python3 -c 'import json,sys; p=json.loads(sys.argv[1])[0]["rect"][0]; sys.exit(0 if p["width"] > 150 and p["height"] > 110 else 1)' \
  "$moved" || e2e_fail "the rectangle did not grow: $moved"
e2e_expect "the pick text is emptied" "$(e2e_sql "select pickText from DocCardContents where id = 'seed-content'")" ""
sleep 1
cmp -s "$set_dir/seed.jpg" "$E2E_ROOT/seed-before.jpg" && e2e_fail "the picture was not written again"
identify -format '%m %w' "$set_dir/seed.jpg" | grep -q '^JPEG ' || e2e_fail "the new picture is no JPEG"
echo "e2e: ok: the picture is rendered again ($(identify -format '%wx%h' "$set_dir/seed.jpg"))"
e2e_shot extraction-05-rect-resized
e2e_click_from_centre -487 -301
e2e_expect_sql "undo restores the rectangle" "$pieces_query" "$seed_pieces"
e2e_expect "undo restores the pick text" "$(e2e_sql "select pickText from DocCardContents where id = 'seed-content'")" "seed text"
cmp -s "$set_dir/seed.jpg" "$E2E_ROOT/seed-before.jpg" || e2e_fail "undo did not restore the picture"
echo "e2e: ok: undo restores the picture"
e2e_shot extraction-06-rect-undone

# A second press on the extraction tool opens its panel; choosing the
# outline for text extracts and the fill for rectangles stores both.
e2e_click_document_tool extraction
sleep 0.5
e2e_shot extraction-07-style-panel
# The panel hangs below the tool, its choices placed from the tool's centre.
read -r tool_x _ <<<"$(e2e_document_tool extraction "$E2E_PDF_TOOLS_FROM_CENTRE")"
e2e_click_from_centre $((tool_x + 94)) -158
e2e_click_from_centre "$tool_x" -58
e2e_expect_sql "the panel stores the chosen styles" \
  "select settingsData from ModuleSettings where moduleName = 'autoExtractSettings'" \
  '{"defaultTextStyle":2,"defaultRectStyle":1}'
e2e_shot extraction-08-styles-chosen
e2e_close

# "翻译" on the text bar, 231 pixels left of its last quick colour, brings
# out the card panel on its translation tab, which loads the page of the
# loopback test server for the selected text. The web engine draws without
# a GPU here, and as root it cannot use its sandbox.
e2e_start_test_server
export VORAZO_TRANSLATION_URL="http://127.0.0.1:$(e2e_server_port files)"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
reopen_on_page_one
e2e_select_text_lines
sleep 0.5
e2e_shot extraction-09-text-bar
e2e_grab "$E2E_ROOT/before-translation.miff"
e2e_click_extract_bar -231
e2e_expect_window_changed "\"翻译\" brings out the card panel on its translation page" \
  "$E2E_ROOT/before-translation.miff" 1000 250 500 380 -250
sleep 1
e2e_shot extraction-10-translation
e2e_close
