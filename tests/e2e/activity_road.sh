#!/usr/bin/env bash
# The activity centre and the support contacts against the loopback test
# server: the sidebar's "活动中心" shows the published poster, fetched from
# the files listener without a bearer; pulling it down reloads it; a click
# opens it full screen; the account tab's "联系客服" shows the server's
# channels and the QR code of its customer-service link. Usage: activity_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
e2e_begin "$1"

e2e_start_test_server
api_port="$E2E_API_PORT"
files_port="$(e2e_server_port files)"
export VORAZO_SERVER_BASE_URL="http://127.0.0.1:$api_port"
control() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "http://127.0.0.1:$api_port/__test/$1" >/dev/null; }
convert -size 600x900 gradient:'#FFD9A8-#F2728C' -fill '#FFFFFF' -draw 'roundrectangle 60,120 540,420 30,30' \
  -fill '#238FF2' -draw 'rectangle 60,480 540,560' "$E2E_ROOT/poster.png"
control files "{\"name\": \"spring.png\", \"contentType\": \"image/png\",
  \"contentBase64\": \"$(base64 -w0 "$E2E_ROOT/poster.png")\"}"
control activities "[{\"activityId\": \"a1\", \"title\": \"春季学习挑战\",
  \"posterDownloadUrl\": \"http://127.0.0.1:$files_port/files/spring.png\"}, 42]"
control support '{"serviceHours": "工作日 09:00 - 18:00", "channels": [
  {"type": "wechat_kf_url", "label": "在线客服", "value": "https://work.weixin.qq.com/kfid/kf0001"},
  {"type": "email", "label": "", "value": "help@example.test"},
  {"type": "url", "label": "帮助中心", "value": "https://help.example.test"}]}'

e2e_start
e2e_accept_privacy_consent
# The sidebar's activity entry, below "我的".
e2e_click_from_centre -536 3
sleep 3
e2e_shot 01-activity-centre
e2e_expect "the poster came from the files listener without a bearer" \
  "$(e2e_server_log | python3 -c 'import json,sys; r=[e for e in json.load(sys.stdin) if e["path"] == "/files/spring.png"]; print(len(r) > 0, sum(e["authorization"] is not None for e in r))')" "True 0"
activity_loads() {
  e2e_server_log | python3 -c 'import json,sys; print(sum(e["path"].startswith("/app-api/v1/activity-center") for e in json.load(sys.stdin)))'
}
loads="$(activity_loads)"
# A pull down from the poster, with the mouse held, reloads and opens nothing.
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
pull_x=$((X + WIDTH / 2)) pull_y=$((Y + HEIGHT / 2 + 100))
xdotool mousemove "$pull_x" "$pull_y" mousedown 1
for step in $(seq 10 10 130); do
  xdotool mousemove "$pull_x" "$((pull_y + step))"
  sleep 0.02
done
e2e_shot 01-activity-centre-pulling
xdotool mouseup 1
sleep 2
e2e_expect "pulling down reloaded the activities" "$(activity_loads)" "$((loads + 1))"
e2e_click_from_centre 0 100
sleep 1
e2e_shot 02-poster-viewer
eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
xdotool mousemove "$((X + WIDTH / 2 - 100))" "$((Y + HEIGHT / 2 - 100))" click --repeat 2 --delay 80 1
sleep 1
e2e_shot 03-poster-zoomed
xdotool key Escape
sleep 1
xdotool key Escape
sleep 1

# The account tab's "联系客服", once signed in.
e2e_open_login_page
e2e_sign_in_by_sms 13700137000 "$api_port" 04-sign-in
e2e_click_from_centre -551 -49
sleep 1
e2e_click_from_centre -165 296
sleep 2
e2e_shot 05-support-contacts
e2e_expect "the contacts came from the server" \
  "$(e2e_server_log | python3 -c 'import json,sys; print(sum(r["path"].endswith("/support/contact") for r in json.load(sys.stdin)))')" 1
# The customer-service link's tile, first of the list, shows its QR code.
e2e_click_from_centre 0 "${E2E_WECHAT_TILE_Y:--30}"
sleep 1
e2e_shot 06-support-qr
xdotool key Escape
e2e_close
