#!/usr/bin/env bash
# The account road: signing in on "/login" against the loopback test
# server, the account tab "我的" signed in, and still signed in after a
# restart. Usage: account_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
e2e_begin "$1"

# The test server: loopback only, ports of its own, gone by itself at the
# latest after its lifetime.
/usr/bin/python3 "$here/../fake_server/fake_server.py" --lifetime 240 --idle 120 >"$E2E_ROOT/server.json" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$E2E_ROOT/server.json" ] && break; sleep 0.1; done
api_port="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["api"])' "$E2E_ROOT/server.json")"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
server_log() { curl -s "http://127.0.0.1:$api_port/__test/requests"; }
stop_server() { kill "$server_pid" 2>/dev/null || true; }
trap 'stop_server; e2e_end' EXIT

e2e_start
e2e_click_from_centre 125 62
e2e_shot 01-home
# The account tab, then its sign-in card's button.
e2e_click_from_centre -551 -49
sleep 1
e2e_shot 02-mine-signed-out
e2e_click_from_centre 144 15
sleep 1
e2e_shot 03-login

# An SMS sign-in: the phone, a code sent by the test server, the agreement.
phone=13700137000
e2e_click_from_centre 0 41
xdotool type --delay 30 "$phone"
e2e_click_from_centre 135 123
code=""
for _ in $(seq 1 50); do
  code="$(curl -s "http://127.0.0.1:$api_port/__test/sms" | python3 -c 'import json,sys; print(json.load(sys.stdin).get(sys.argv[1], ""))' "$phone")"
  [ -n "$code" ] && break
  sleep 0.1
done
[ -n "$code" ] || e2e_fail "no code was sent"
e2e_click_from_centre 0 122
xdotool type --delay 30 "$code"
e2e_click_from_centre -175 169
e2e_shot 04-login-filled
e2e_click_from_centre 0 221
sleep 2
# The sample set of a fresh installation is a guest's set: moving it into
# the account is put off.
e2e_shot 05-guest-sets
e2e_click_from_centre -102 5
sleep 1
e2e_shot 05-signed-in-home
e2e_expect "one SMS sign-in reached the server" \
  "$(server_log | python3 -c 'import json,sys; print(sum(r["path"].endswith("/auth/login/sms") for r in json.load(sys.stdin)))')" 1
e2e_expect "the session is stored protected, never in clear" \
  "$(e2e_preference auth_session | grep -c accessToken || true)" 0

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
  "$(server_log | python3 -c 'import json,sys; print(sum("/auth/login/" in r["path"] for r in json.load(sys.stdin)))')" 1
e2e_close
