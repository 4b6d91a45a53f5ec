#!/usr/bin/env bash
# The review road through the running application: the "复习" tab with its
# statistics and a group, a session opened from it with taps, a mid-flip
# picture, ratings with the mouse, the completion panel, and home again
# with updated counts. Usage: review_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
e2e_begin "$1"

# First start: consent, and a study set made through the create sheet.
e2e_start
e2e_click_from_centre 125 62
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "Chemistry"
xdotool key Return
e2e_expect_sql "the new study set" "select name from StudySets where name = 'Chemistry'" "Chemistry"
e2e_close

# A group of the sample set with three cards due now, each of a study card
# with a typed text, written while the app is closed, as the card side panel
# would have.
set_id="$(e2e_sql "select id from StudySets where name = 'Chemistry'")"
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

e2e_start
e2e_shot 01-home

# The "复习" tab: the statistics and the group with its three due cards.
e2e_click_from_centre -551 -205
sleep 1
e2e_shot 02-review-tab

# "开始复习" opens the session on the first due card's question.
e2e_click_from_centre 505 5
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

# The ratings are clicked on each card's answer: 一般, 容易, 较难 (which
# brings the card back at the end), 容易.
e2e_click_from_centre 0 324
e2e_expect_sql "the first rating is recorded" "select count(*) from ReviewRecords" 1
rate() {
  e2e_click_from_centre 0 0
  sleep 0.8
  e2e_click_from_centre "$1" 324
  sleep 0.6
}
rate 411
rate -411
e2e_expect_sql "a hard card comes back" "select count(*) from ReviewRecords where reviewCardId = 'road-card-3'" 1
rate 411
e2e_expect_sql "every answer is recorded" "select count(*) from ReviewRecords" 4
e2e_expect_sql "each card has its scheduler state" \
  "select count(*) from ReviewCards where fsrsCardData is not null and nextReviewTime > $now_ms" 3
e2e_expect_sql "the group keeps its last review" "select lastReviewTime > 0 from ReviewCardGroups" 1
sleep 1
e2e_shot 06-completion

# "完成" leaves the session; home shows no card overdue any more.
e2e_click_from_centre -115 120
sleep 1
e2e_shot 07-home-after
e2e_close
