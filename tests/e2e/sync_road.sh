#!/usr/bin/env bash
# The sync road: a signed-in user switches sync on for a set from its card's
# menu, which binds it on the loopback test server and drains its initial
# snapshot; pausing and resuming from the same menu follow, and opening the
# set pulls it first. Three drawn strokes then go up in one push, and a
# stroke drawn just before quitting is pushed by the next start, which ends
# the set synced and deletes a staged copy that nothing names; a cloud copy
# put there by another device is then downloaded from the sync space.
# Usage: sync_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

/usr/bin/python3 "$here/../fake_server/fake_server.py" --lifetime 280 --idle 120 >"$E2E_ROOT/server.json" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$E2E_ROOT/server.json" ] && break; sleep 0.1; done
api_port="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["api"])' "$E2E_ROOT/server.json")"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
stop_server() { kill "$server_pid" 2>/dev/null || true; }
trap 'stop_server; e2e_end' EXIT
# The DrawPath upserts of each push that carried any, one count a line.
pushed_strokes() {
  curl -s "http://127.0.0.1:$api_port/__test/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"].endswith("/sync/push"):
        strokes = sum(c["objectType"] == "DrawPath" for c in json.loads(r["rawBody"])["changes"])
        if strokes:
            print(strokes)'
}

e2e_start
e2e_accept_privacy_consent
e2e_open_login_page
e2e_sign_in_by_sms 13700137001 "$api_port" 01-login-filled
e2e_shot 02-signed-in
# Back to the study list for the import.
e2e_click_from_centre -551 -257
sleep 1
e2e_import_road_pdf consented
requests_to() {
  curl -s "http://127.0.0.1:$api_port/__test/requests" |
    python3 -c 'import json,sys; print(sum(r["path"].endswith(sys.argv[1]) for r in json.load(sys.stdin)))' "$1"
}
setting() { e2e_sql "select syncEnabled || '/' || syncPaused || '/' || lastSyncStatus from SyncStudySetSettings where studySetId = '$E2E_IMPORTED_SET'"; }
await_setting() {
  for _ in $(seq 1 60); do [ "$(setting)" = "$2" ] && break; sleep 0.5; done
  e2e_expect "$1" "$(setting)" "$2"
}
# Back to the list; the card's menu holds the sync item below "备份到云端".
e2e_click_from_centre -605 -340
sleep 1
e2e_shot 03-card-local
sync_menu_item() {
  e2e_click_from_centre -59 -17
  sleep 1
  [ -n "${2:-}" ] && e2e_shot "$2"
  e2e_click_from_centre -113 "$1"
}
sync_menu_item -48 04-menu-sync-off
await_setting "switching sync on drained the snapshot" "1/0/synced"
e2e_expect "the set was bound on the server once" "$(requests_to /sync/study-sets/enable)" 1
e2e_expect_sql "nothing waits in the journal" "select count(*) from SyncPendingChanges" 0
sleep 1
e2e_shot 05-card-synced
sync_menu_item -48 06-menu-sync-on
await_setting "pausing kept sync on, paused" "1/1/paused"
e2e_expect "the pause reached the server" "$(requests_to /sync/study-sets/pause)" 1
sleep 1
e2e_shot 07-card-paused
sync_menu_item -48
await_setting "resuming left it synced" "1/0/synced"
e2e_expect "the resume reached the server" "$(requests_to /sync/study-sets/resume)" 1
pulls_before="$(requests_to /sync/pull)"
# Opening the set pulls it first.
e2e_click_from_centre -65 -123
e2e_expect_log "the set opens again" "document.first_page_painted" 2
sleep 1
e2e_expect "opening the set pulled it" "$(( $(requests_to /sync/pull) > pulls_before ))" 1
# The top bar's "all pointers write" and the toolbar's pen: the mouse draws.
e2e_click_from_centre 493 -340
e2e_click_from_centre -133 -301
e2e_stroke_from_centre -200 -100
e2e_stroke_from_centre -200 0
e2e_stroke_from_centre -200 100
# The debounce, the journal writes and the automatic push a few seconds on.
e2e_expect_eventually "one push carried the three strokes" "pushed_strokes | tr '\n' ' '" "3 " 20
e2e_shot 03-three-strokes
e2e_expect_sql "the set is synced" "select lastSyncStatus from SyncStudySetSettings" synced

# A stroke and the window closed 100 ms later: the exit journals it, the
# next start pushes it.
e2e_stroke_from_centre -100 150
sleep 0.1
e2e_close
e2e_expect "the quit stroke waits in the journal" \
  "$(e2e_sql "select count(*) from SyncPendingChanges where objectType = 'DrawPath'")" 1
# A staged copy that no journal entry names is deleted, file and row, by
# the next start.
orphan="$(dirname "$E2E_DB")/sync_staging/orphan-road.png"
mkdir -p "$(dirname "$orphan")"
printf png >"$orphan"
e2e_sql "insert into SyncStagedResources values ('orphan-road', '$E2E_IMPORTED_SET', 'abc', 'image/png', 3, '$orphan', 1, 1, 1)"
e2e_start
e2e_expect_log "the start-up clean-up names the orphan" "[SyncStartupCleanupOrphan] snapshotId=orphan-road, " 1
e2e_expect_sql "the orphan's row is gone" "select count(*) from SyncStagedResources where snapshotId = 'orphan-road'" 0
e2e_expect "the orphan's file is gone" "$([ -e "$orphan" ] && echo kept || echo gone)" gone
e2e_expect_eventually "the next start pushed it" "pushed_strokes | tr '\n' ' '" "3 1 " 20
e2e_expect_sql "the set ends synced" "select lastSyncStatus from SyncStudySetSettings" synced

# A copy that another device put in the cloud: the sync space lists it
# beside this device's own, and its download brings it here with sync on.
cloud_set=5d1c0a6e-2f1b-4c55-9a43-0c8f3e7b9d21
curl -s -X POST -H 'Content-Type: application/json' \
  -d "[{\"phone\": \"13700137001\", \"studySetId\": \"$cloud_set\", \"name\": \"云端集\"}]" \
  "http://127.0.0.1:$api_port/__test/syncCopies" >/dev/null
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre -529 -153
sleep 1
e2e_click_from_centre -237 -56
sleep 2
e2e_shot 08-sync-space
e2e_click_from_centre 265 32
for _ in $(seq 1 60); do
  [ "$(e2e_sql "select count(*) from SyncStudySetSettings where studySetId = '$cloud_set' and lastSyncStatus = 'synced'")" = 1 ] && break
  sleep 0.5
done
e2e_expect_sql "the downloaded set is here" "select name from StudySets where id = '$cloud_set'" "云端集"
e2e_expect_sql "its sync is on and synced" \
  "select syncEnabled || '/' || syncPaused || '/' || lastSyncStatus from SyncStudySetSettings where studySetId = '$cloud_set'" "1/0/synced"
e2e_expect "the server bound this device" "$(requests_to /sync/study-sets/enable)" 2
e2e_shot 09-downloaded
e2e_close
