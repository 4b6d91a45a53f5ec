#!/usr/bin/env bash
# Step 4 of the user's road with cards: a set whose note.db already holds a
# card with a text extract and a rectangle extract on page 1, and a link to
# that card, opens with both extracts highlighted; an eraser tap on one
# selects it, and a pen tap on the link opens the card's preview. Then the
# card column: its tiles, a page thumbnail that scrolls the document, the
# card's menu bringing its page back and adding it to review, and an
# outline entry renamed by typing.
# Usage: cards_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

# How many pixels of a part of the window (width, height and top left from
# its centre) differ, beyond a small fuzz, from a picture of that part.
region_difference() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  e2e_grab - | convert miff:- -crop "${2}x${3}+$((X + WIDTH / 2 + $4))+$((Y + HEIGHT / 2 + $5))" +repage miff:- |
    compare -metric AE -fuzz 8% miff:- "$1" null: 2>&1 || true
}

# The set and its document come from an import, as on the main road.
e2e_start
e2e_import_road_pdf 8
set_id="$E2E_IMPORTED_SET"
e2e_close

# The card's rows, written while the app is closed. Page coordinates are
# the PDF's points from the page's top left.
now="$(date +%s%3N)"
e2e_sql "
insert into DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, creationTime)
values ('road-card', '$set_id', 4294940672, '[\"Road card\"]', '[\"road-link\"]', '[\"road-text\",\"road-rect\"]',
        $now, $now);
insert into DocCardContents (id, cardId, studysetId, filePathName, type, color, textExtractData, rectExtractData,
                             pickText, styledTextJson, extractPicture, position, creationTime, sortIndex,
                             includeHyperLinks, extractDisplayStyle)
values ('road-text', 'road-card', '$set_id', 'road.pdf', 0, 4294940672,
        '[{\"text\":\"Road text\",\"pageNumber\":1,
           \"bounds\":[{\"top\":150,\"left\":40,\"width\":240,\"height\":24},{\"top\":180,\"left\":40,\"width\":150,\"height\":24}],
           \"charBounds\":[],
           \"firstCharRect\":{\"top\":150,\"left\":40,\"width\":12,\"height\":24},
           \"lastChartRect\":{\"top\":180,\"left\":178,\"width\":12,\"height\":24}}]',
        '[]', 'Road text', '', '', '', $now, 0, '[]', null),
       ('road-rect', 'road-card', '$set_id', 'road.pdf', 1, 4278239141, '[]',
        '[{\"pageNumber\":1,\"rect\":[{\"pageNumber\":1,\"offset\":{\"dx\":220,\"dy\":230},\"width\":140,\"height\":100}]}]',
        '', '', 'extracts/road-rect.png', '', $now, 1, '[]', null);
insert into HyperLinks (id, studysetId, filePathName, hyperLinkType, pos, text, linkCardId, containerCardContents,
                        creationTime)
values ('road-link', '$set_id', 'road.pdf', 0, '[{\"pageNumber\":1,\"top\":400,\"left\":60,\"width\":160,\"height\":24}]',
        'Road link', 'road-card', '[]', $now);"

# The set opens on page 1 with both extracts highlighted, as the picture
# of that part of the page shows them (at most 2 % of its pixels differ).
e2e_start
e2e_click_from_centre -71 -123
e2e_expect_log "the set opens on its first page" "document.first_page_painted" 1
e2e_expect_window_still "the workspace has slid into place" 1270 80 -635 -360
e2e_shot 01-highlights
highlights=(360 210 -180 -130)
differing="$(region_difference "$here/cards_road_highlights.png" "${highlights[@]}")"
[ "${differing%.*}" -le 1500 ] 2>/dev/null || e2e_fail "the highlights differ from their picture in $differing pixels"
echo "e2e: ok: both extracts are highlighted ($differing pixels differ from their picture)"

# With the top bar's input mode on "all pointers write", a tap of the
# eraser on the rectangle extract selects it: its frame is drawn stronger.
e2e_click_from_centre 493 -340
e2e_click_document_tool eraser
rectangle=(170 120 15 -40)
e2e_grab "$E2E_ROOT/unselected.miff"
e2e_click_from_centre 97 20
e2e_expect_window_changed "a tap on the rectangle extract selects it" "$E2E_ROOT/unselected.miff" 150 "${rectangle[@]}"
e2e_shot 02-selected

# A tap of the pen on the link opens the preview of its card, which lists
# the card's contents (the rectangle's picture is missing), where the notice
# would tell that links lead nowhere.
e2e_click_document_tool pen
e2e_grab "$E2E_ROOT/no-preview.miff"
e2e_click_from_centre -64 161
# The preview stands above the link.
e2e_expect_window_changed "a tap on the link opens its card's preview" "$E2E_ROOT/no-preview.miff" 8000 400 300 -264 -168
e2e_shot 03-preview
e2e_close

# An outline entry of the document, written while the app is closed.
e2e_sql "
insert into StudyDocumentOutlines (id, studySetId, filePathName, parentId, sortIndex, title, pageNumber, sourceType,
                                   creationTime, lastUpdateTime)
values ('road-outline', '$set_id', 'road.pdf', null, 0, 'Road outline', 3, 1, $now, $now);"

# The translation page comes from the loopback test server. The web
# engine draws without a GPU here, and as root it cannot use its sandbox.
e2e_start_test_server
export VORAZO_TRANSLATION_URL="http://127.0.0.1:$(e2e_server_port files)"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# The card column comes from the top bar's view menu and shows the card's
# tile.
e2e_start
e2e_click_from_centre -71 -123
e2e_expect_log "the set opens again on its first page" "document.first_page_painted" 1
e2e_expect_window_still "the workspace has slid into place again" 1270 80 -635 -360
e2e_grab "$E2E_ROOT/no-column.miff"
e2e_toggle_workspace_column card
column=(280 560 350 -300)
e2e_expect_window_changed "the card column opens with the card's tile" "$E2E_ROOT/no-column.miff" 3000 "${column[@]}"
e2e_shot 04-card-column

# In the panel's "书签" tab, the thumbnails filtered by 7 leave page 7's;
# a tap on it scrolls the document there, as the page counter shows.
e2e_click_from_centre 602 -301
e2e_click_from_centre 575 -229
e2e_click_from_centre 490 -193
xdotool type --delay 40 7
sleep 1
e2e_shot 05-thumbnail-7
counter=(70 30 -590 -316)
e2e_grab "$E2E_ROOT/page-1.miff"
e2e_click_from_centre 490 -70
e2e_expect_window_changed "a tap on thumbnail 7 scrolls the document to page 7" "$E2E_ROOT/page-1.miff" 50 "${counter[@]}"
e2e_shot 06-page-7

# In "学习", a tap on the tile opens its menu; "定位" brings the extract's
# page back into view.
e2e_click_from_centre 378 -301
e2e_grab "$E2E_ROOT/page-7.miff"
e2e_click_from_centre 490 -170
e2e_shot 07-card-menu
e2e_click_from_centre 240 -182
e2e_expect_window_changed "\"定位\" brings the card's page 1 into view" "$E2E_ROOT/page-7.miff" 50 "${counter[@]}"
e2e_shot 08-located

# "加入复习组" on a set without review groups asks for the group's name,
# then writes the card's review row.
e2e_click_from_centre 490 -170
e2e_click_from_centre 240 -138
sleep 1
e2e_shot 09-group-name
xdotool type --delay 40 "Road group"
xdotool key Return
e2e_expect_sql "\"加入复习组\" writes the card's review row" \
  "select count(*) from ReviewCards where studyCardId = 'road-card'" 1
e2e_shot 10-added-to-review

# In the navigator's outline, the entry's menu renames it by typing. The
# one search field still holds the thumbnails' 7: it is emptied first.
e2e_click_from_centre 602 -301
e2e_click_from_centre 490 -229
e2e_click_from_centre 490 -193
xdotool key ctrl+a BackSpace
e2e_click_from_centre 593 -115
xdotool key Down Return
sleep 1
e2e_shot 11-outline-rename
# The dialog is a window of its own: a click in its field gives it the keys.
e2e_click_from_centre -10 -45
xdotool key ctrl+a
xdotool type --delay 40 "Renamed outline"
xdotool key Return
e2e_expect_sql "the outline entry is renamed by typing" \
  "select title from StudyDocumentOutlines where id = 'road-outline'" "Renamed outline"
e2e_shot 12-outline-renamed

# "翻译" loads the translation page from the test server, in the same
# window, which keeps its card column.
e2e_click_from_centre 546 -301
translation_requests() {
  e2e_server_log | python3 -c 'import json,sys; print(sum(r["path"] == "/m/trans" and r["query"].startswith("from=en&to=zh&query=") for r in json.load(sys.stdin)))'
}
for _ in $(seq 1 50); do [ "$(translation_requests)" -ge 1 ] && break; sleep 0.2; done
e2e_expect "\"翻译\" requests the translation page" "$(translation_requests)" 1
xdotool getwindowgeometry "$E2E_WINDOW" >/dev/null || e2e_fail "the window was made anew"
sleep 1
e2e_shot 13-translation
e2e_close
