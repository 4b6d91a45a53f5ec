#!/usr/bin/env bash
# Step 4 of the user's road with cards: a set whose note.db already holds a
# card with a text extract and a rectangle extract on page 1, and a link to
# that card, opens with both extracts highlighted; an eraser tap on one
# selects it, and a pen tap on the link opens the card's preview.
# Usage: cards_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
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
e2e_import_road_pdf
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
