#!/usr/bin/env bash
# The account road: signing in on "/login" against the loopback test
# server, the account tab "我的" signed in, still signed in after a restart,
# and a Word document dropped on a set converted by the server into one of
# its PDFs. Usage: account_road.sh path/to/vorazo path/to/e2e_drag_source
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1" "$2"

# The test server: loopback only, ports of its own, gone by itself at the
# latest after its lifetime.
e2e_start_test_server
api_port="$E2E_API_PORT"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"

e2e_start
e2e_accept_privacy_consent
e2e_shot 01-home
# The account tab, then its sign-in card's button.
e2e_click_from_centre -551 -49
sleep 1
e2e_shot 02-mine-signed-out
e2e_click_from_centre 144 15
sleep 1
e2e_shot 03-login

# An SMS sign-in: the phone, a code sent by the test server, the agreement.
e2e_sign_in_by_sms 13700137000 "$api_port" 04-login-filled
e2e_shot 05-signed-in-home
e2e_expect "one SMS sign-in reached the server" \
  "$(e2e_server_log | python3 -c 'import json,sys; print(sum(r["path"].endswith("/auth/login/sms") for r in json.load(sys.stdin)))')" 1
e2e_expect "the session is stored protected, never in clear" \
  "$(e2e_preference auth_session | grep -c accessToken || true)" 0
e2e_expect "the phone is in no settings file in clear" \
  "$(grep -rl 13700137000 "$XDG_CONFIG_HOME" | wc -l)" 0

# The account tab shows the signed-in account.
e2e_click_from_centre -551 -49
sleep 1
e2e_shot 06-mine-signed-in
e2e_close

# A second start restores the session: the tab is signed in again and no
# new sign-in is sent.
e2e_start
e2e_click_from_centre -551 -49
sleep 1
e2e_shot 07-mine-after-restart
e2e_expect "the restart sent no sign-in" \
  "$(e2e_server_log | python3 -c 'import json,sys; print(sum("/auth/login/" in r["path"] for r in json.load(sys.stdin)))')" 1

# Signed in, a Word document dropped on an open set goes to the server's
# conversion and comes back as a PDF of the set; the server task is removed.
e2e_click_from_centre -551 -257
sleep 1
e2e_import_road_pdf consented
printf 'PK\003\004 a document' >"$E2E_ROOT/REPORT.DOCX"
e2e_drop_file "$E2E_ROOT/REPORT.DOCX" 08-converting
e2e_expect_sql "the converted PDF joins the set" \
  "select count(*) from StudyDocuments where studysetId = '$E2E_IMPORTED_SET' and filePathName = 'REPORT.pdf'" 1
[ -s "$E2E_ROOT/data/study_sets/$E2E_IMPORTED_SET/REPORT.pdf" ] || e2e_fail "the converted PDF is not in the set folder"
e2e_expect "the document was uploaded once and its server task removed" \
  "$(e2e_server_log | python3 -c 'import json,sys; r=[e["method"] for e in json.load(sys.stdin) if "/document-conversions" in e["path"]]; print(r.count("POST"), r.count("DELETE"))')" "1 1"
sleep 1
e2e_shot 09-converted
e2e_close
