#!/usr/bin/env bash
# The two-device road: two installations of the app, each with its own
# folders and X display, signed in to one account on the loopback test
# server. A switches sync on for a set with strokes, a card and a mind map;
# B's first download of it is killed (kill -9) while its document is on the
# way, and the next start takes it back; B downloads it from the sync space
# again; a stroke written on A reaches B's
# open page through the hub's notice, a card and a stroke of B reach A;
# B's hub connection is cut by the server, B reconnects and catches up; a
# card recoloured on both within a second ends alike on both and stays so
# when each opens the set again; a cloud backup made on A is imported on B
# as a copy. At the end both
# databases hold the same synced rows and the files they name are the
# same bytes.
# Usage: two_device_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"
phone=13700137002

e2e_start_test_server 330
api_port="$E2E_API_PORT"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
# B's own display, so that neither window covers the other's clicks.
e2e_start_display || e2e_fail "the second display did not start"
display_b="$E2E_NEW_DISPLAY" display_b_pid="$E2E_NEW_DISPLAY_PID"
trap 'kill "$E2E_SERVER_PID" "$display_b_pid" 2>/dev/null || true; e2e_end' EXIT

server() { curl -s -X POST -H 'Content-Type: application/json' -d "${2:-{\}}" "http://127.0.0.1:$api_port/__test/$1"; }
# For the first push after a time (ms since the epoch): the milliseconds
# from that time to it, and from it to the first pull of another sign-in.
push_and_other_pull() {
  e2e_server_log | python3 -c '
import json, sys
requests, since = json.load(sys.stdin), int(sys.argv[1])
push = next(r for r in requests if r["path"].endswith("/sync/push") and r["t_ms"] >= since)
pull = next(r for r in requests if r["path"].endswith("/sync/pull") and r["t_ms"] >= push["t_ms"]
            and r["authorization"] != push["authorization"])
print(push["t_ms"] - since, pull["t_ms"] - push["t_ms"])' "$1"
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
  e2e_accept_privacy_consent
  e2e_open_login_page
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

# B: the sync space lists A's copy. Its first download is killed while the
# document's bytes are on their way (the object storage holds them back):
# the next start takes the download back before the study list shows, so
# no set stays "同步中" and no half-downloaded file is left. The second
# download brings the set with sync on.
open_sync_space() {
  e2e_click_from_centre -529 -153
  sleep 1
  e2e_click_from_centre -237 -56
  sleep 2
}
half_downloaded_files() { find "$(dirname "$E2E_DB")" -name '*.download' | wc -l; }
e2e_add_session b "$display_b"
start_signed_in b-01
open_sync_space
e2e_shot b-02-sync-space
pdf_object="$(server uploads | python3 -c '
import json, sys
print(next(b["objectKey"] for b in json.load(sys.stdin)["blobs"] if b["mimeType"] == "application/pdf"))')"
server faults "{\"match\": {\"method\": \"GET\", \"path\": \"/obj/$pdf_object\"}, \"stall\": true}" >/dev/null
# "下载到本机" on its only row.
e2e_click_from_centre 265 -60
for _ in $(seq 1 40); do [ "$(sync_state)" = "1/0/syncing" ] && break; sleep 0.25; done
e2e_expect "B's first download is under way" "$(sync_state)" "1/0/syncing"
sleep 1
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PID=""
e2e_start
e2e_expect "the start after the kill takes the download back" "$(count_of StudySets id)" 0
e2e_expect "and leaves no half-downloaded file" "$(half_downloaded_files)" 0
e2e_shot b-02-after-killed-download
open_sync_space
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
e2e_use_session a
e2e_stroke_from_centre -200 0
written="$(date +%s%3N)"
e2e_use_session b
e2e_expect_window_changed "A's stroke shows on B's page" "$E2E_ROOT/before-stroke.miff" 100 200 60 -205 -5
painted="$(date +%s%3N)"
await_count "B stores A's fourth stroke" DrawPaths studySetId 4
read -r push_after pull_after <<<"$(push_and_other_pull "$written")"
e2e_expect "B pulled within a second of A's push: the hub's notice asked it to" "$((pull_after < 1000))" 1
stroke_to_paint="stroke on A to its paint on B: $((painted - written)) ms, seen in screenshots every 0.5 s; A pushed after $push_after ms, B pulled $pull_after ms later (target: the push's 0.6 s debounce and 3 s flush, plus at most 1 s)"
e2e_shot b-05-stroke-from-a

# B cuts a rectangle into a card and writes a stroke: A stores both and
# shows them.
e2e_use_session a
e2e_grab "$E2E_ROOT/before-card.miff"
e2e_use_session b
e2e_drag_from_centre 60 120 160 220
sleep 0.5
e2e_click_extract_bar -31
await_count "B's rectangle makes a second card" DocCards studysetId 2
e2e_click_from_centre 493 -340
e2e_click_document_tool pen
e2e_stroke_from_centre -200 200
await_count "B stores its stroke" DrawPaths studySetId 5
e2e_use_session a
await_count "A stores B's card" DocCards studysetId 2
e2e_expect_window_changed "A's page shows B's extract" "$E2E_ROOT/before-card.miff" 500 110 110 55 115
await_count "A stores B's stroke" DrawPaths studySetId 5
e2e_expect_window_changed "A's page shows B's stroke" "$E2E_ROOT/before-card.miff" 100 200 60 -205 195
e2e_shot a-05-card-and-stroke-from-b

# The server cuts B's hub connection; a stroke A writes meanwhile reaches B
# once it has connected again.
device_b="$(signed_in_devices | sed -n 2p)"
e2e_expect "the server cuts B's hub connection alone" "$(server hubDrop "{\"deviceId\": \"$device_b\"}")" '{"dropped": 1}'
e2e_stroke_from_centre -200 50
await_count "A stores its sixth stroke" DrawPaths studySetId 6
e2e_use_session b
await_count "B catches up after its reconnection" DrawPaths studySetId 6
e2e_expect "B is connected to the hub again" \
  "$(server hubConnections | python3 -c 'import json,sys; print(sum(c["deviceId"] == sys.argv[1] and c["open"] for c in json.load(sys.stdin)))' "$device_b")" 1
e2e_shot b-06-after-reconnection

# A's first card recoloured on both devices within a second, each with a
# quick colour of the bar its extract shows when tapped: within 10 s of the
# second edit both hold one of the two colours with nothing left to push,
# and after each closes the set and opens it again nothing has reverted.
card="$(e2e_sql "select id from DocCards where studysetId = '$set' order by creationTime limit 1")"
original_colour="$(e2e_sql "select color from DocCards where id = '$card'")"
# The card's colour, what is left to push and the sync state, on a device.
card_on() {
  e2e_use_session "$1"
  echo "$(e2e_sql "select color from DocCards where id = '$card'")/$(count_of SyncPendingChanges studySetId)/$(sync_state)"
}
converged() {
  local a b
  a="$(card_on a)" b="$(card_on b)"
  [ "$a" = "$b" ] && [ "${a#*/}" = "0/1/0/synced" ] && [ "${a%%/*}" != "$original_colour" ]
}
await_convergence() {
  local deadline=$(($1 + 10000))
  until converged; do
    [ "$(date +%s%3N)" -lt "$deadline" ] || e2e_fail "$2: A holds $(card_on a), B holds $(card_on b)"
    sleep 0.2
  done
  echo "e2e: ok: $2 ($(($(date +%s%3N) - $1)) ms after the second edit)"
}
# The card's extract, tapped with the extraction tool, shows its bar.
show_card_bar() {
  e2e_use_session "$1"
  e2e_click_document_tool extraction
  e2e_click_from_centre 140 10
  for _ in $(seq 1 25); do e2e_extract_bar_swatch >/dev/null && return; sleep 0.2; done
  e2e_fail "a tap on the card's extract on $1 shows no bar"
}
show_card_bar a
show_card_bar b
# The bar's quick colours are the palette's first four, the card's own
# the third: A picks the second, B the first.
e2e_use_session a
e2e_click_extract_bar -62
e2e_use_session b
e2e_click_extract_bar -93
second_edit="$(date +%s%3N)"
await_convergence "$second_edit" "the card recoloured on both devices ends alike on both"
converged_card="$(card_on a)"
colour="${converged_card%%/*}"
[ "$colour" = "$(printf '%d' 0xFFFFF59D)" ] || [ "$colour" = "$(printf '%d' 0xFFEF9A9A)" ] ||
  e2e_fail "the card's colour $colour is neither edit's"
convergence="two edits of one card on two devices to the same card on both: $(($(date +%s%3N) - second_edit)) ms (target: 10,000 ms)"
e2e_shot b-07-card-converged
e2e_use_session a
e2e_shot a-06-card-converged

# Each device closes the set and opens it again, which pulls before it
# shows: both keep the card they agreed on, and no push carries it again.
pulls_and_card_pushes_since() {
  e2e_server_log | python3 -c '
import json, sys
requests, since, card = json.load(sys.stdin), int(sys.argv[1]), sys.argv[2]
later = [r for r in requests if r["t_ms"] >= since]
print(len({r["authorization"] for r in later if r["path"].endswith("/sync/pull")}),
      sum(r["path"].endswith("/sync/push") and card in r.get("rawBody", "") for r in later))' "$1" "$card"
}
# The set closed from the workspace's back button and opened again from
# the study list, its first page painted for the given time in this start.
reopen_set() {
  e2e_use_session "$1"
  # A press beside the page lets a bar that followed the colour go.
  if e2e_extract_bar_swatch >/dev/null; then e2e_click_from_centre 400 300; fi
  e2e_click_from_centre -605 -340
  e2e_expect_window_still "$1 is back on the study list" 1270 700 -635 -340
  e2e_click_from_centre -65 -123
  e2e_expect_log "$1 opens the set again" "document.first_page_painted" "$2"
  e2e_expect_window_still "$1's workspace has slid into place again" 1270 80 -635 -360
}
reopened="$(date +%s%3N)"
reopen_set a 3
reopen_set b 2
for _ in $(seq 1 50); do
  read -r pulled _ <<<"$(pulls_and_card_pushes_since "$reopened")"
  [ "$pulled" -ge 2 ] && converged && break
  sleep 0.2
done
read -r pulled pushed <<<"$(pulls_and_card_pushes_since "$reopened")"
e2e_expect "both devices pulled as they opened the set again" "$((pulled >= 2))" 1
e2e_expect "no push carried the card again" "$pushed" 0
e2e_expect "A keeps the card both agreed on" "$(card_on a)" "$converged_card"
e2e_expect "and B too" "$(card_on b)" "$converged_card"
e2e_shot a-07-card-after-reopen
e2e_use_session b
e2e_shot b-08-card-after-reopen

# A backs the set up from its card's menu; B's backup space lists it, and
# it comes in as a copy beside the synced set.
backups() {
  server backups | python3 -c 'import json,sys; print(sum(len(v) for v in json.load(sys.stdin)["backups"].values()))'
}
e2e_use_session a
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre -59 -17
e2e_click_from_centre -113 -88
for _ in $(seq 1 60); do [ "$(backups)" = 1 ] && break; sleep 0.5; done
e2e_expect "A's backup went up" "$(backups)" 1
e2e_use_session b
e2e_click_from_centre -605 -340
sleep 1
e2e_click_from_centre -529 -153
sleep 1
e2e_click_from_centre 233 -56
sleep 2
e2e_shot b-09-backup-space
e2e_click_from_centre 284 -105
sleep 3
e2e_shot b-10-conflict
e2e_click_from_centre 66 40
e2e_expect_sql "B imported the backup as a copy" "select count(*) from StudySets where name = 'road 副本'" 1
e2e_shot b-11-imported
copy="$(e2e_sql "select id from StudySets where name = 'road 副本'")"
e2e_expect "the copy holds the set's cards and strokes" \
  "$(e2e_sql "select (select count(*) from DocCards where studysetId = '$copy') || '/' || (select count(*) from DrawPaths where studySetId = '$copy')")" 2/6

# Both windows closed, the synced rows of the set are the same on both,
# but for the columns that stay on each device: the set's folder, owner,
# trash mark and last opening, and where each document was last left.
# Columns that name a file hold each device's own name for it (a
# downloaded file is named after its blob): those are compared by the
# SHA-256 of the file they name.
e2e_close
e2e_use_session a
e2e_close
# Each synced table with the column that names its set; review records
# belong to their set through their card.
synced_tables=(StudySets:id StudyDocuments:studysetId DrawPaths:studySetId BeautifiedHandwritingGlyphs:studySetId
  Tapes:studySetId ExPages:studySetId HyperLinks:studysetId DocumentLayers:studySetId
  StudyDocumentOutlines:studySetId StudyDocumentBookmarks:studySetId TextOrPictureInfos:studySetId
  DocCards:studysetId DocCardContents:studysetId MindMaps:studySetId MindMapNodes:studySetId
  MindMapBackgroundBoards:studySetId MindMapFreeTexts:studySetId InfiniteCanvasConfigs:studySetId
  ReviewCardGroups:studySetId ReviewCards:studySetId ReviewRecords: ReviewDrawPaths:studySetId
  ReviewObjects:studySetId)
device_local_columns=" StudySets.dir StudySets.ownerAccountId StudySets.trashedAt StudySets.lastOpenTime StudyDocuments.position "
# The columns that name a file, with the rows where they do.
declare -A file_columns=([StudySets.coverPath]=1 [StudyDocuments.filePathName]=1 [StudyDocuments.coverPathName]=1
  [ExPages.picturePath]=1 [DocCardContents.extractPicture]=1 ["TextOrPictureInfos.data"]="type = 1"
  ["ReviewObjects.data"]="type = 1")
set_condition() {
  local column="${1#*:}"
  if [ -n "$column" ]; then echo "\"$column\" = '$set'"; else echo "reviewCardId in (select id from ReviewCards where studySetId = '$set')"; fi
}
synced_rows() {
  local entry table name key columns
  for entry in "${synced_tables[@]}"; do
    table="${entry%%:*}" columns="'$table'"
    for name in $(e2e_sql "select name from pragma_table_info('$table')"); do
      key="$table.$name"
      [[ "$device_local_columns" == *" $key "* ]] && continue
      if [ -n "${file_columns[$key]:-}" ]; then
        columns="$columns || '|' || case when ${file_columns[$key]} then 'a file' else quote(\"$name\") end"
      else
        columns="$columns || '|' || quote(\"$name\")"
      fi
    done
    e2e_sql "select $columns from \"$table\" where $(set_condition "$entry")" | sort
  done
}
# Each named file by its row and column, with its SHA-256.
synced_files() {
  local key table column entry id folder
  folder="$(dirname "$E2E_DB")/study_sets/$set"
  for key in "${!file_columns[@]}"; do
    table="${key%%.*}" column="${key#*.}" id=id
    [ "$table" = StudyDocuments ] && id=filePathName
    entry="$(printf '%s\n' "${synced_tables[@]}" | grep "^$table:")"
    e2e_sql "select \"$id\" || '|' || \"$column\" from \"$table\" where $(set_condition "$entry")
             and (${file_columns[$key]}) and coalesce(\"$column\", '') != ''" |
      while IFS='|' read -r row named; do
        [ "${named:0:1}" = / ] || named="$folder/$named"
        if [ -f "$named" ]; then echo "$key $row $(sha256sum "$named" | cut -d' ' -f1)"; else echo "$key $row missing"; fi
      done
  done | sort
}
synced_rows >"$E2E_SHOTS/rows-a.txt"
synced_files >"$E2E_SHOTS/files-a.txt"
e2e_use_session b
synced_rows >"$E2E_SHOTS/rows-b.txt"
synced_files >"$E2E_SHOTS/files-b.txt"
diff "$E2E_SHOTS/rows-a.txt" "$E2E_SHOTS/rows-b.txt" >&2 || e2e_fail "the synced rows differ between A and B"
echo "e2e: ok: both hold the same $(wc -l <"$E2E_SHOTS/rows-a.txt") synced rows"
diff "$E2E_SHOTS/files-a.txt" "$E2E_SHOTS/files-b.txt" >&2 || e2e_fail "the files the synced rows name differ between A and B"
if grep -q missing "$E2E_SHOTS/files-a.txt"; then e2e_fail "a file a synced row names is missing"; fi
echo "e2e: ok: the $(wc -l <"$E2E_SHOTS/files-a.txt") files the synced rows name have the same SHA-256 on both"
e2e_use_session a
e2e_trace_figures
printf '%s\n' "$stroke_to_paint" "$convergence" | tee -a "$E2E_TRACE" | sed 's/^/e2e: trace: /'
