#!/usr/bin/env bash
# Realtime beautification in the running application: with the tool bar's
# entry switched on, 一二三 written with the mouse on a page is replaced by
# typeset glyphs once the writing pauses (with 十 before it), and one undo brings the strokes
# back. Usage: handwriting_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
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
# 十, 一, 二 and 三 side by side on the page, one stroke a drag. The tall
# stroke of 十 keeps the line one line: of flat strokes alone the line split
# would make rows.
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
strokes_query="select count(*) from DrawPaths where filePathName = 'road.pdf'"
glyphs_query="select group_concat(text, '') from (select text from BeautifiedHandwritingGlyphs where filePathName = 'road.pdf' order by offsetX)"
# All strokes in one run of xdotool, as fast as a hand writes: each from a
# press through eight steps to a release.
strokes=(-190 0 -140 0  -165 -25 -165 25  -120 0 -80 2  -55 -18 -20 -17  -60 18 -10 19  15 -24 50 -23  18 0 47 1  10 24 60 25)
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2)) moves=()
for ((i = 0; i < ${#strokes[@]}; i += 4)); do
  x0=${strokes[i]} y0=${strokes[i + 1]} x1=${strokes[i + 2]} y1=${strokes[i + 3]}
  moves+=(mousemove $((cx + x0)) $((cy + y0)) mousedown 1)
  for step in 1 2 3 4 5 6 7 8; do
    moves+=(sleep 0.02 mousemove $((cx + x0 + (x1 - x0) * step / 8)) $((cy + y0 + (y1 - y0) * step / 8)))
  done
  moves+=(mouseup 1 sleep 0.15)
done
xdotool "${moves[@]}"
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
