#!/usr/bin/env bash
# Realtime beautification in the running application: with the tool bar's
# entry switched on, 一二三 written with the mouse on a page is replaced by
# typeset glyphs once the writing pauses (with 十 before it), and one undo brings the strokes
# back. Usage: handwriting_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

e2e_start
e2e_import_road_pdf

# The entry at the tool bar's right end switches realtime beautification on;
# the setting is stored.
e2e_click_from_centre 604 -301
settings_query="select json_extract(settingsData, '\$.enabled') from ModuleSettings where moduleName = 'realtimeBeautifySettings'"
e2e_expect_sql "realtime beautification is on" "$settings_query" 1
e2e_shot 01-switched-on

# With the top bar's input mode on "all pointers write", the pen writes
# 十, 一, 二 and 三 side by side on the page.
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
strokes_query="select count(*) from DrawPaths where filePathName = 'road.pdf'"
glyphs_query="select group_concat(text, '') from (select text from BeautifiedHandwritingGlyphs where filePathName = 'road.pdf' order by offsetX)"
e2e_write_shi_yi_er_san
e2e_shot 02-written
e2e_expect_sql "the glyphs take the strokes' place" "$glyphs_query" "十一二三"
e2e_expect_sql "the strokes are gone" "$strokes_query" 0
sleep 0.5
e2e_shot 03-beautified

# One undo brings the handwriting back and takes the glyphs away.
e2e_click_from_centre -487 -301
e2e_expect_sql "undo brings the strokes back" "$strokes_query" 8
e2e_expect_sql "and removes the glyphs" "select count(*) from BeautifiedHandwritingGlyphs" 0
e2e_shot 04-undone
e2e_close
