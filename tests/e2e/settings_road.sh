#!/usr/bin/env bash
# Settings opened from the home sidebar, the dark theme chosen there, and
# the app started again: it comes back dark. Then a key bound to the eraser
# in the shortcut panel chooses the eraser in an open set, and is typed as
# text into text boxes. Driven from outside.
# Usage: settings_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/settings-road"; fi
e2e_begin "$1"

# The brightness of the pixel at a place relative to the window's centre,
# 0 to 255.
brightness_from_centre() {
  local dx="$1" dy="$2"
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  import -silent -window root -crop "1x1+$((X + WIDTH / 2 + dx))+$((Y + HEIGHT / 2 + dy))" -depth 8 txt:- |
    tail -1 | sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{ printf "%d", ($1 + $2 + $3) / 3 }'
}

e2e_start
e2e_accept_privacy_consent
e2e_shot home-light
e2e_choose_dark_theme light
e2e_shot settings-dark
e2e_expect "the theme is stored" "$(e2e_preference app_theme_mode)" '"dark"'
[ "$(brightness_from_centre -530 30)" -lt 60 ] || e2e_fail "the page around the settings panel is not dark"
echo "e2e: ok: the settings screen turned dark at once"
e2e_close

# The next start opens the home screen in the dark theme.
e2e_start
e2e_shot home-dark
[ "$(brightness_from_centre 60 130)" -lt 60 ] || e2e_fail "the home screen is not dark after a restart"
echo "e2e: ok: the dark theme came back after a restart"
e2e_close

# A key bound to the eraser in the shortcut panel, recorded in the editor,
# its action chosen and saved, switches to the eraser in an open set.
e2e_start
e2e_click_from_centre -373 -321
sleep 1
e2e_bind_e_to_eraser settings
e2e_close

e2e_start
e2e_import_road_pdf consented
e2e_expect_e_chooses_eraser shortcut-eraser

# While a text box is open its keys are its text's: a sentence full of E,
# typed into a page text box, a canvas text box and a mind-map card's text,
# is stored whole, and the tool chosen stays chosen. Ctrl+Z and Ctrl+Y
# typed into the page's box leave the stroke written before it.
sentence="Eve sees every green tree"
# The colours beside the icons of a tool bar's buttons, by the position of
# its first tool and the buttons' names.
tool_colours() {
  local from="$1" name at
  shift
  for name in "$@"; do
    at=($(e2e_document_tool "$name" "$from"))
    echo "$(e2e_colour_from_centre $((at[0] - 12)) $((at[1] - 10)))"
  done
}
strokes="select count(*) from DrawPaths where filePathName = 'road.pdf'"
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
e2e_stroke_from_centre -80 20
e2e_expect_sql "a stroke on the page" "$strokes" 1
e2e_click_document_tool text
chosen="$(tool_colours "$E2E_PDF_TOOLS_FROM_CENTRE" text eraser)"
e2e_click_from_centre -125 -90
xdotool type --delay 40 "$sentence"
xdotool key ctrl+z ctrl+y
sleep 0.3
e2e_shot typed-page-box
e2e_click_from_centre -345 230
e2e_expect_sql "the page text box holds every E" \
  "select json_extract(data, '\$[0].char') from TextOrPictureInfos where filePathName = 'road.pdf'" "$sentence"
e2e_expect "Ctrl+Z in the box undid no stroke" "$(e2e_sql "$strokes")" 1
e2e_expect "the text tool stays chosen on the page" "$(tool_colours "$E2E_PDF_TOOLS_FROM_CENTRE" text eraser)" "$chosen"
e2e_click_from_centre -605 -340
sleep 1

e2e_open_new_canvas "Typing set" consented
canvas="$E2E_CANVAS"
e2e_click_from_centre $(e2e_document_tool text "$E2E_CANVAS_TOOLS_FROM_CENTRE")
chosen="$(tool_colours "$E2E_CANVAS_TOOLS_FROM_CENTRE" text eraser)"
e2e_click_from_centre 100 -200
xdotool type --delay 40 "$sentence"
sleep 0.3
e2e_shot typed-canvas-box
e2e_click_from_centre 300 250
e2e_expect_sql "the canvas text box holds every E" \
  "select json_extract(data, '\$[0].char') from TextOrPictureInfos where filePathName = '$canvas'" "$sentence"
e2e_expect "the text tool stays chosen on the canvas" "$(tool_colours "$E2E_CANVAS_TOOLS_FROM_CENTRE" text eraser)" "$chosen"

# The mind-map column beside the canvas, its tool bar's first tool chosen:
# a tap on empty map offers "新建卡片", which makes a card and opens its
# text.
map_tools=101
e2e_toggle_workspace_column mind_map
sleep 2
e2e_click_from_centre $(e2e_document_tool extraction "$map_tools")
chosen="$(tool_colours "$map_tools" extraction eraser)"
e2e_click_from_centre 510 -170
sleep 0.5
e2e_shot mind-map-bar
e2e_click_from_centre 389 -198
sleep 1
xdotool type --delay 40 "$sentence"
sleep 0.3
e2e_shot typed-card-text
e2e_click_from_centre 400 250
e2e_expect_sql "the card's text holds every E" \
  "select pickText from DocCardContents where studysetId = (select id from StudySets where name = 'Typing set')" "$sentence"
e2e_expect "the map's tool stays chosen" "$(tool_colours "$map_tools" extraction eraser)" "$chosen"
e2e_close
