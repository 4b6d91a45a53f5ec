#!/usr/bin/env bash
# The two-device road: two installations of the app, each with its own
# folders and X display, signed in to one account on the loopback test
# server. A switches sync on for a set with strokes, a card and a mind map;
# B downloads it from the sync space; a stroke written on A reaches B's
# open page through the hub's notice, a card cut on B reaches A; B's hub
# connection is cut by the server, B reconnects and catches up; a cloud
# backup made on A is imported on B as a copy. At the end both databases
# hold the same synced rows and the files they name are the same bytes.
# Usage: two_device_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
e2e_begin "$1"
phone=13700137002

e2e_start_test_server 330
api_port="$E2E_API_PORT"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
# B's own display, so that neither window covers the other's clicks.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$E2E_ROOT/display-b" 2>/dev/null &
display_b_pid=$!
trap 'kill "$E2E_SERVER_PID" "$display_b_pid" 2>/dev/null || true; e2e_end' EXIT
for _ in $(seq 1 50); do [ -s "$E2E_ROOT/display-b" ] && break; sleep 0.1; done
[ -s "$E2E_ROOT/display-b" ] || e2e_fail "the second display did not start"
display_b=":$(tr -d '\n' <"$E2E_ROOT/display-b")"

server() { curl -s -X POST -H 'Content-Type: application/json' -d "${2:-{\}}" "http://127.0.0.1:$api_port/__test/$1"; }
# How many requests of this device's sign-in (its Authorization) reached a
# path ending so.
requests_of_device() {
  e2e_server_log | python3 -c '
import json, sys
print(sum(r["path"].endswith(sys.argv[1]) and (r["authorization"] or "").endswith(sys.argv[2]) for r in json.load(sys.stdin)))' "$1" "$2"
}
# The device id each sign-in sent, in order.
signed_in_devices() {
  e2e_server_log | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"].endswith("/auth/login/sms"):
        print(json.loads(r["rawBody"])["deviceId"])'
}
count_of() { e2e_sql "select count(*) from $1 where $2 = '$set'"; }
await_count() {
  local what="$1" table="$2" column="$3" want="$4"
  for _ in $(seq 1 60); do [ "$(count_of "$table" "$column" 2>/dev/null)" = "$want" ] && break; sleep 0.25; done
  e2e_expect "$what" "$(count_of "$table" "$column")" "$want"
}
sync_state() {
  e2e_sql "select syncEnabled || '/' || syncPaused || '/' || lastSyncStatus from SyncStudySetSettings where studySetId = '$set'"
}
await_synced() {
  for _ in $(seq 1 80); do [ "$(sync_state)" = "1/0/synced" ] && break; sleep 0.25; done
  e2e_expect "$1" "$(sync_state)" "1/0/synced"
}

# A fresh start of this session's app, signed in with the road's phone,
# back on the study list.
start_signed_in() {
  e2e_start
  e2e_click_from_centre 125 62
  e2e_click_from_centre -551 -49
  sleep 1
  e2e_click_from_centre 144 15
  sleep 1
  e2e_sign_in_by_sms "$phone" "$api_port" "$1-sign-in"
  e2e_click_from_centre -551 -257
  sleep 1
}

# A: a set of road.pdf with a rectangle card (its node on the main mind
# map) and three strokes, then sync switched on from the card's menu.
start_signed_in a-01
e2e_import_road_pdf consented
set="$E2E_IMPORTED_SET"
e2e_drag_from_centre 100 -40 180 60
sleep 0.5
e2e_click_extract_bar -31
await_count "A's rectangle makes a card" DocCards studysetId 1
e2e_expect "and a node on the mind map" "$(count_of MindMapNodes studySetId)" 1
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
for dy in -150 -100 -50; do e2e_stroke_from_centre -200 "$dy"; done
await_count "A's three strokes are stored" DrawPaths studySetId 3
e2e_shot a-02-set
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre -59 -17
sleep 1
e2e_shot a-03-card-menu
e2e_click_from_centre -113 -48
await_synced "A's set is synced"
e2e_shot a-04-synced

# B: the sync space lists A's copy; its download brings the set with sync on.
e2e_add_session b "$display_b"
start_signed_in b-01
e2e_click_from_centre -529 -153
sleep 1
e2e_click_from_centre -237 -56
sleep 2
e2e_shot b-02-sync-space
# "下载到本机" on its only row.
e2e_click_from_centre 265 -60
await_synced "B's download of the set is synced"
await_count "B has A's strokes" DrawPaths studySetId 3
await_count "B has A's card" DocCards studysetId 1
await_count "B has A's mind-map node" MindMapNodes studySetId 1
e2e_shot b-03-downloaded
# The sync space closes with a tap on its backdrop; B opens the set.
e2e_click_from_centre 600 330
sleep 1
e2e_click_from_centre -551 -257
sleep 1
e2e_click_from_centre -65 -123
e2e_expect_log "B opens the set" "document.first_page_painted" 1
e2e_expect_window_still "B's workspace has slid into place" 1270 80 -635 -360
e2e_shot b-04-opened

# A opens it too and writes a stroke: B's open page shows it a few seconds
# later, through the hub's notice and the pull it starts.
e2e_use_session a
e2e_click_from_centre -65 -123
e2e_expect_log "A opens the set again" "document.first_page_painted" 2
e2e_expect_window_still "A's workspace has slid into place" 1270 80 -635 -360
# The workspace opens with the extraction tool again.
e2e_click_document_tool pen
e2e_use_session b
e2e_grab "$E2E_ROOT/before-stroke.miff"
pulls_before="$(requests_of_device /sync/pull "")"
e2e_use_session a
e2e_stroke_from_centre -200 0
written="$(date +%s%3N)"
e2e_use_session b
e2e_expect_window_changed "A's stroke shows on B's page" "$E2E_ROOT/before-stroke.miff" 100 200 60 -205 -5
echo "e2e: figure: stroke on A to its paint on B: $(($(date +%s%3N) - written)) ms (target: the push's debounce and flush plus 1 s)"
await_count "B stores A's fourth stroke" DrawPaths studySetId 4
e2e_shot b-05-stroke-from-a
