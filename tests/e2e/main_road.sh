#!/usr/bin/env bash
# The main road of a user through the running application, driven from
# outside. Usage: main_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
e2e_begin "$1"

# First start: the privacy consent is asked once and accepted.
e2e_start
e2e_shot 01-consent
e2e_expect "no consent before it is given" "$(e2e_preference privacy_agreement_accepted)" null
e2e_click_from_centre 125 62
e2e_shot 02-home

# A study set is made through the create sheet and its dialog.
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "E2E set"
xdotool key Return
sleep 2
e2e_shot 03-created
e2e_expect "the new study set" "$(e2e_sql 'select name from StudySets')" "E2E set"

# It opens into the workspace, which records the opening, and goes home again.
e2e_click_from_centre -71 -123
sleep 3
e2e_shot 04-workspace
e2e_expect "the opening is recorded" "$(e2e_sql 'select lastOpenTime > creationTime from StudySets')" 1
e2e_click_from_centre -605 -340
sleep 1
e2e_shot 05-home-again

# A PDF picked through the create sheet's "导入文件" becomes a set of its own:
# its path is typed into the file dialog.
python3 "$here/write_pdf.py" "$E2E_ROOT/road.pdf"
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 239
sleep 1
e2e_shot 06-file-dialog
xdotool type --delay 20 "$E2E_ROOT/road.pdf"
xdotool key Return
sleep 3
e2e_shot 07-imported
imported="$(e2e_sql "select studysetId from StudyDocuments where filePathName = 'road.pdf'")"
[ -n "$imported" ] || e2e_fail "no document row for the imported PDF"
e2e_expect "the imported set" "$(e2e_sql "select name from StudySets where id = '$imported'")" "road"
cmp -s "$E2E_ROOT/road.pdf" "$E2E_ROOT/data/study_sets/$imported/road.pdf" || e2e_fail "the PDF was not copied into its set"
echo "e2e: ok: the PDF is copied into its set"

# With the top bar's input mode on "all pointers write", the pen of the
# toolbar writes on the page with the mouse: the stroke is stored.
e2e_click_from_centre 493 -340
e2e_click_from_centre -133 -301
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
left=$((X + WIDTH / 2 - 80))
top=$((Y + HEIGHT / 2 + 20))
xdotool mousemove "$left" "$top" mousedown 1
for step in $(seq 1 20); do
  xdotool mousemove "$((left + step * 8))" "$((top + step * 3))"
  sleep 0.02
done
xdotool mouseup 1
sleep 2
e2e_shot 08-stroke
e2e_expect "the stroke is stored" "$(e2e_sql "select count(*) from DrawPaths where filePathName = 'road.pdf'")" 1

# Held for half a second, the document's tab is carried onto the right half
# of the page: the pane splits into two viewports.
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2 - 480))" "$((Y + HEIGHT / 2 - 341))" mousedown 1
sleep 0.8
xdotool mousemove "$((X + WIDTH / 2 - 300))" "$((Y + HEIGHT / 2 - 200))"
sleep 0.3
xdotool mousemove "$((X + WIDTH / 2 + 300))" "$((Y + HEIGHT / 2))"
sleep 0.3
xdotool mousemove "$((X + WIDTH / 2 + 310))" "$((Y + HEIGHT / 2 + 10))"
sleep 0.5
xdotool mouseup 1
sleep 2
e2e_shot 09-split
e2e_expect "the pane is split" \
  "$(e2e_sql "select json_array_length(pdfViewPortWidths) from StudyDocumentVisualInfos where studySetId = '$imported'")" 2

e2e_close

# A second start remembers the consent and keeps the sample set.
e2e_start
e2e_shot 10-second-start
e2e_close
e2e_expect "the consent is kept" "$(e2e_preference privacy_agreement_accepted)" true
e2e_expect "the start reached the home screen" "$(e2e_preference startup_diagnostics_stage)" '"home.first_frame"'
e2e_expect "the sets are kept" "$(e2e_sql 'select count(*) from StudySets where trashedAt is null')" 2
echo "e2e: the road passed"
