#!/usr/bin/env bash
# The review road through the running application: the "复习" tab with its
# statistics and a group, a session opened from it with taps, a mid-flip
# picture, ratings with the mouse, the completion panel, home again with
# updated counts, and the answer of a card cut from a PDF shown as its
# document. Usage: review_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

# First start: consent, and a study set of its own for an imported PDF.
e2e_start
e2e_import_road_pdf
set_id="$E2E_IMPORTED_SET"
e2e_close

# A group of the set with three cards due now, each of a study card with a
# typed text, written while the app is closed, as the card side panel would
# have.
now_ms="$(($(date +%s) * 1000))"
e2e_sql "insert into ReviewCardGroups (id, studySetId, name, sortIndex, cardCount, creationTime, isDeleted)
         values ('road-group', '$set_id', '高中化学公式', 0, 3, $now_ms, 0)"
formulas=("H₂O 水" "CO₂ 二氧化碳" "NaCl 氯化钠")
for i in 1 2 3; do
  text="${formulas[$((i - 1))]}"
  e2e_sql "insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
           values ('study-card-$i', '$set_id', 4280391411, '[\"$text\"]', '[]', '[\"study-text-$i\"]', $now_ms, $now_ms)"
  e2e_sql "insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData,
           rectExtractData, pickText, extractPicture, position, creationTime, sortIndex, includeHyperLinks)
           values ('study-text-$i', 'study-card-$i', '$set_id', '', 2, 4280391411, '[]', '[]', '$text', '', '', $now_ms, 0, '[]')"
  e2e_sql "insert into ReviewCards (id, groupId, studySetId, studyCardId, reviewSortIndex, creationTime, updatedTime,
           reviewCount) values ('road-card-$i', 'road-group', '$set_id', 'study-card-$i', $i, $now_ms, $now_ms, 0)"
done

# A second group holds one card cut from the PDF: a rectangle over the blue
# bar of page 1, with its picture in the set folder.
set_dir="$E2E_ROOT/data/study_sets/$set_id"
convert -size 320x60 xc:'#3366CC' "$set_dir/bar.jpg"
bar_pieces='[{"rect":[{"pageNumber":1,"offset":{"dx":40.0,"dy":40.0},"width":320.0,"height":60.0}],"pageNumber":1}]'
e2e_sql "insert into ReviewCardGroups (id, studySetId, name, sortIndex, cardCount, creationTime, isDeleted)
         values ('road-pdf-group', '$set_id', '文档摘录', 1, 1, $now_ms, 0)"
e2e_sql "insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
         values ('pdf-card', '$set_id', 4294940672, '[\"蓝色条\"]', '[]', '[\"pdf-cut\"]', $now_ms, $now_ms)"
e2e_sql "insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData,
         rectExtractData, pickText, styledTextJson, extractPicture, position, creationTime, sortIndex,
         includeHyperLinks, extractDisplayStyle, coordinateUnitVersion)
         values ('pdf-cut', 'pdf-card', '$set_id', 'road.pdf', 1, 4294940672, '[]', '$bar_pieces', '', '',
         'bar.jpg', '', $now_ms, 0, '[]', null, 1)"
e2e_sql "insert into ReviewCards (id, groupId, studySetId, studyCardId, reviewSortIndex, creationTime, updatedTime,
         reviewCount) values ('road-pdf-card', 'road-pdf-group', '$set_id', 'pdf-card', 1, $now_ms, $now_ms, 0)"

# A mouse writes on the scratch board when the drawing input is set to
# fingers, as the drawing settings allow; with the stylus setting it pans.
e2e_sql "insert into ModuleSettings (id, moduleName, settingsData, lastUpdateTime)
         values ('road-draw-settings', 'drawSettings', '{\"unitVersion\":1,\"drawMode\":1}', $now_ms)
         on conflict(moduleName) do update set settingsData = json_set(settingsData, '\$.drawMode', 1)"

e2e_start
e2e_shot 01-home

# The "复习" tab: the statistics and the group with its three due cards.
e2e_click_from_centre -551 -205
sleep 1
e2e_shot 02-review-tab

# The PDF group is listed first. Its card's answer switches to "文档",
# which shows the page the card was cut from; back on "卡片" it is rated
# "容易", and "完成" leaves its session for the tab.
e2e_click_from_centre 505 5
sleep 1
e2e_click_from_centre 0 0
sleep 1
e2e_shot 03a-pdf-answer
e2e_grab "$E2E_ROOT/before-document.miff"
e2e_click_from_centre 76 -306
e2e_expect_window_changed "the answer switches to its document" "$E2E_ROOT/before-document.miff" 20000 \
  860 520 0 5
sleep 2
e2e_shot 03b-pdf-document
e2e_click_from_centre -77 -306
sleep 0.5
e2e_click_from_centre 411 324
e2e_expect_sql "the PDF card's rating is recorded" \
  "select count(*) from ReviewRecords where reviewCardId = 'road-pdf-card'" 1
sleep 1
e2e_click_from_centre -115 120
sleep 1

# The formula group's "开始复习" opens its session on the first due card's
# question.
e2e_click_from_centre 505 82
sleep 1
e2e_shot 03-session-question
# A tap turns the card: caught half way by a quick grab of the display
# (the turn lasts 420 ms), then at rest on its answer.
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
sleep 0.12
xwd -root -silent >"$E2E_SHOTS/04-mid-flip.xwd"
convert "xwd:$E2E_SHOTS/04-mid-flip.xwd" "$E2E_SHOTS/04-mid-flip.png" && rm -f "$E2E_SHOTS/04-mid-flip.xwd"
sleep 0.8
e2e_shot 05-answer

# "草稿" opens the scratch board beside the card: a stroke written with the
# mouse shows, the eraser takes it away again, and "草稿" closes the board.
e2e_click_from_centre 325 -306
sleep 1
e2e_grab "$E2E_ROOT/blank-board.miff"
e2e_stroke_from_centre 150 -100
e2e_expect_window_changed "a stroke is written on the board" "$E2E_ROOT/blank-board.miff" 150 220 120 130 -120
e2e_shot 05a-board-stroke
e2e_click_from_centre 574 32
sleep 0.5
e2e_path_from_centre 120 -108 200 -85 260 -60 320 -35 330 -30
e2e_path_from_centre 120 -96 210 -70 270 -45 330 -20
e2e_expect_window_like "the eraser takes the stroke away" "$E2E_ROOT/blank-board.miff" 3
e2e_shot 05b-board-erased
e2e_click_from_centre 325 -306
sleep 1

# The ratings are clicked on each card's answer: 一般, 容易, 较难 (which
# brings the card back at the end), 容易.
e2e_click_from_centre 0 324
formula_records="select count(*) from ReviewRecords where reviewCardId like 'road-card-%'"
e2e_expect_sql "the first rating is recorded" "$formula_records" 1
e2e_rate_review_card 411
e2e_rate_review_card -411
e2e_expect_sql "a hard card comes back" "select count(*) from ReviewRecords where reviewCardId = 'road-card-3'" 1
e2e_rate_review_card 411
e2e_expect_sql "every answer is recorded" "$formula_records" 4
e2e_expect_sql "each card has its scheduler state" \
  "select count(*) from ReviewCards where fsrsCardData is not null and nextReviewTime > $now_ms and groupId = 'road-group'" 3
e2e_expect_sql "the group keeps its last review" \
  "select lastReviewTime > 0 from ReviewCardGroups where id = 'road-group'" 1
sleep 1
e2e_shot 06-completion

# "完成" leaves the session; home shows no card overdue any more.
e2e_click_from_centre -115 120
sleep 1
e2e_shot 07-home-after
e2e_close
