#!/usr/bin/env bash
# The update road: the test server offers a newer build, the launch check
# right after the privacy terms are accepted opens the update dialog, Escape
# puts it away; a forced update at the next start cannot be put away, and
# "立即升级" downloads and verifies the installer without the
# bearer. Usage: update_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

/usr/bin/python3 "$here/../fake_server/fake_server.py" --lifetime 240 --idle 120 >"$E2E_ROOT/server.json" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$E2E_ROOT/server.json" ] && break; sleep 0.1; done
port_of() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$E2E_ROOT/server.json" "$1"; }
api_port="$(port_of api)"
files_port="$(port_of files)"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
export TMPDIR="$E2E_ROOT/tmp"
mkdir -p "$TMPDIR"
control() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "http://127.0.0.1:$api_port/__test/$1"; }
stop_server() { kill "$server_pid" 2>/dev/null || true; }
trap 'stop_server; e2e_end' EXIT

# The installer notes whether the app was still running and whether its
# database was closed when it ran.
cat >"$E2E_ROOT/installer.sh" <<INSTALLER
#!/bin/sh
if kill -0 "\$(cat '$E2E_ROOT/app.pid')" 2>/dev/null; then app=running; else app=gone; fi
if [ -s '$E2E_DB-wal' ]; then db=open; else db=closed; fi
echo "\$app \$db" >'$E2E_ROOT/installer-ran'
INSTALLER
size="$(stat -c %s "$E2E_ROOT/installer.sh")"
sha="$(control files "{\"name\": \"vorazo-setup.bin\", \"contentBase64\": \"$(base64 -w0 "$E2E_ROOT/installer.sh")\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["sha256"])')"
offer() {
  control update "{\"hasUpdate\": true, \"isForceUpdate\": $1, \"latestVersion\": \"2.3.0\", \"latestBuildNumber\": 57,
    \"releaseNotes\": [\"复习页面打开更快\", \"修复导入大文件时的卡顿\"],
    \"package\": {\"platform\": \"windows\", \"installerType\": \"exe\", \"fileName\": \"vorazo-setup.bin\",
                 \"downloadUrl\": \"http://127.0.0.1:$files_port/files/vorazo-setup.bin\", \"fileSizeBytes\": $size,
                 \"sha256\": \"$sha\"}}" >/dev/null
}
checks() {
  curl -s "http://127.0.0.1:$api_port/__test/requests" |
    python3 -c 'import json,sys; print(sum(r["path"].endswith("/app/update/check") for r in json.load(sys.stdin)))'
}

offer false
e2e_start
e2e_accept_privacy_consent
sleep 2
e2e_shot 01-update-available
e2e_expect "accepting the terms ran the launch check" "$(checks)" 1
[ "$(e2e_preference last_update_auto_check_at)" != null ] || e2e_fail "the check time was not stored"
xdotool key Escape
sleep 1
e2e_shot 02-dismissed
e2e_close

offer true
e2e_start
sleep 1
e2e_shot 03-forced
e2e_expect "the start ran the launch check after its first frame" "$(checks)" 2
xdotool key Escape
sleep 1
e2e_shot 04-forced-after-escape
# "立即升级": the installer's loopback address is moved onto the API origin,
# fetched there without a bearer and verified; the runner hands it to a
# waiter and closes the window through the exit work, and the installer runs
# once the app has gone.
echo "$E2E_PID" >"$E2E_ROOT/app.pid"
children="$(e2e_descendants "$E2E_PID")"
e2e_click_from_centre 0 152
e2e_await_exit "$(date +%s%3N)" "$children"
for _ in $(seq 1 50); do [ -s "$E2E_ROOT/installer-ran" ] && break; sleep 0.1; done
e2e_expect "the installer ran after the app had exited and closed its database" \
  "$(cat "$E2E_ROOT/installer-ran" 2>/dev/null)" "gone closed"
e2e_expect "the installer was fetched once from the API origin, without a bearer" \
  "$(curl -s "http://127.0.0.1:$api_port/__test/requests" | python3 -c 'import json,sys; r=[e for e in json.load(sys.stdin) if e["path"] == "/files/vorazo-setup.bin"]; print(len(r), r[0]["listener"] if r else "", sum(e["authorization"] is not None for e in r))')" "1 api 0"
e2e_expect "the verified installer is the user's to run" \
  "$(stat -c %A "$TMPDIR/vorazo_updates/vorazo-setup.bin" | cut -c2-4) $(stat -c %a "$TMPDIR/vorazo_updates")" "rwx 700"
