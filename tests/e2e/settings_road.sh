#!/usr/bin/env bash
# Settings opened from the home sidebar, the dark theme chosen there, and
# the app started again: it comes back dark. Then a key bound to the eraser
# in the shortcut panel chooses the eraser in an open set. Driven from
# outside.
# Usage: settings_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/settings-road"; fi
e2e_begin "$1"

# The brightness of the pixel at a place relative to the window's centre,
# 0 to 255.
brightness_from_centre() {
  local dx="$1" dy="$2"
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  import -silent -window root -crop "1x1+$((X + WIDTH / 2 + dx))+$((Y + HEIGHT / 2 + dy))" -depth 8 txt:- |
    tail -1 | sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{ printf "%d", ($1 + $2 + $3) / 3 }'
}

e2e_start
e2e_click_from_centre 125 62
e2e_shot home-light
e2e_choose_dark_theme light
e2e_shot settings-dark
e2e_expect "the theme is stored" "$(e2e_preference app_theme_mode)" '"dark"'
[ "$(brightness_from_centre -530 30)" -lt 60 ] || e2e_fail "the page around the settings panel is not dark"
echo "e2e: ok: the settings screen turned dark at once"
e2e_close

# The next start opens the home screen in the dark theme.
e2e_start
e2e_shot home-dark
[ "$(brightness_from_centre 60 130)" -lt 60 ] || e2e_fail "the home screen is not dark after a restart"
echo "e2e: ok: the dark theme came back after a restart"
e2e_close

# A key bound to the eraser in the shortcut panel, recorded in the editor,
# its action chosen and saved, switches to the eraser in an open set.
e2e_start
e2e_click_from_centre -373 -321
sleep 1
e2e_bind_e_to_eraser settings
e2e_close

e2e_start
e2e_import_road_pdf consented
e2e_expect_e_chooses_eraser shortcut-eraser
e2e_close
