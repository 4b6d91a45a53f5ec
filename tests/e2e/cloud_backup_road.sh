#!/usr/bin/env bash
# The cloud backup road against the loopback test server: a signed-in user
# backs a study set up from its card's menu four times, keeps the latest
# three on the fifth, opens the cloud backup space from the sync and backup
# tab, imports a backup as a copy and deletes another; nothing stays in the
# temporary folder. Usage: cloud_backup_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

e2e_start_test_server
api_port="$E2E_API_PORT"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
export TMPDIR="$E2E_ROOT/tmp"
mkdir -p "$TMPDIR"
backups() {
  curl -s -X POST -d '{}' "http://127.0.0.1:$api_port/__test/backups" |
    python3 -c 'import json,sys; print(sum(len(v) for v in json.load(sys.stdin)["backups"].values()))'
}
await_backups() {
  for _ in $(seq 1 60); do [ "$(backups)" = "$2" ] && break; sleep 0.5; done
  e2e_expect "$1" "$(backups)" "$2"
}

e2e_start
e2e_accept_privacy_consent
e2e_open_login_page
e2e_sign_in_by_sms 13700137000 "$api_port" 01-sign-in
# Back on the study tab, a set of the account's own.
e2e_click_from_centre -551 -257
e2e_import_road_pdf consented
e2e_click_from_centre -605 -340
sleep 1

# The card's menu: "备份到云端" below "导出" and "加密".
back_up() {
  e2e_click_from_centre -59 -17
  e2e_click_from_centre -113 -88
  sleep 2
}
back_up
await_backups "the first backup went up without a question" 1
e2e_shot 02-first-backup
for count in 2 3 4; do
  back_up
  [ "$count" = 2 ] && e2e_shot 03-strategy
  e2e_click_from_centre "${E2E_ADD_NEW_X:-159}" "${E2E_STRATEGY_Y:-40}"
  await_backups "backup $count was added" "$count"
done
back_up
e2e_click_from_centre "${E2E_KEEP_X:-47}" "${E2E_STRATEGY_Y:-40}"
await_backups "keeping the latest three left three" 3

# The sync and backup tab's card opens the space.
e2e_click_from_centre -529 -153
sleep 1
e2e_shot 04-sync-backup-tab
# The sync space beside it opens over the tab; a tap on the backdrop
# closes it.
e2e_click_from_centre "${E2E_SYNC_SPACE_X:--237}" "${E2E_OPEN_SPACE_Y:--56}"
sleep 2
e2e_shot 04-sync-space
e2e_click_from_centre 600 330
sleep 1
e2e_click_from_centre "${E2E_OPEN_SPACE_X:-233}" "${E2E_OPEN_SPACE_Y:--56}"
sleep 2
e2e_shot 05-backup-space
e2e_expect "the space fetched the list once more" \
  "$(e2e_server_log | python3 -c 'import json,sys; print(sum(r["method"] == "GET" and r["path"].endswith("/backups/study-sets") for r in json.load(sys.stdin)))')" "${E2E_LIST_CALLS:-7}"

# "导入到本机" on the newest backup: the set exists, so it asks.
e2e_click_from_centre "${E2E_ROW_ACTION_X:-284}" "${E2E_IMPORT_Y:--105}"
sleep 3
e2e_shot 06-conflict
e2e_click_from_centre "${E2E_COPY_X:-66}" "${E2E_COPY_Y:-40}"
e2e_expect_sql "the backup was imported as a copy" "select count(*) from StudySets where name = 'road 副本'" 1
sleep 1
e2e_shot 07-imported

# "删除云备份" on the newest backup, confirmed.
e2e_click_from_centre "${E2E_ROW_ACTION_X:-284}" "${E2E_DELETE_Y:--75}"
sleep 1
e2e_shot 08-confirm-delete
e2e_click_from_centre "${E2E_CONFIRM_X:-180}" "${E2E_CONFIRM_Y:-40}"
await_backups "the deleted backup left the server" 2
sleep 1
e2e_shot 09-deleted
e2e_expect "nothing stays in the temporary folder" \
  "$(find "$TMPDIR" -maxdepth 1 -name 'study_set_cloud_*' | wc -l)" 0
e2e_close
