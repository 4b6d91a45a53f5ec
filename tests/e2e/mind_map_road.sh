#!/usr/bin/env bash
# The mind maps of a study set as its workspace opens them, driven from
# outside. Usage: mind_map_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/mind-map-road"; fi
e2e_begin "$1"

masters="select count(*) || ':' || coalesce(sum(isMaster), 0) || ':' || coalesce(group_concat(name), '') from MindMaps"

# The consent is accepted and a study set made through the create sheet.
e2e_start
e2e_click_from_centre 125 62
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 187
xdotool type --delay 40 "Mind set"
xdotool key Return
e2e_expect_sql "the new study set" "select name from StudySets" "Mind set"
sleep 1

# Its first opening gives it its master map.
e2e_click_from_centre -71 -123
e2e_expect_sql "the first opening makes the master map" "$masters" "1:1:主脑图"
e2e_shot 01-workspace
e2e_click_from_centre -605 -340
sleep 1

# A set whose maps were removed gets exactly one master map again...
e2e_sql "delete from MindMaps"
e2e_click_from_centre -71 -123
e2e_expect_sql "a set without maps gets one master map" "$masters" "1:1:主脑图"
first="$(e2e_sql "select id from MindMaps")"
e2e_click_from_centre -605 -340
sleep 1

# ...and none more on the next opening.
e2e_click_from_centre -71 -123
sleep 2
e2e_expect "the next opening adds no map" "$(e2e_sql "$masters"):$(e2e_sql "select id from MindMaps")" "1:1:主脑图:$first"
e2e_shot 02-reopened
e2e_click_from_centre -605 -340
sleep 1
e2e_close
