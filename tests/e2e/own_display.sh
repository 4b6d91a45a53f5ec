#!/usr/bin/env bash
# Runs a road (its script and arguments) on an X display of its own, which
# ends with it. E2E_SCALE=2 gives the display twice the size.
# Usage: own_display.sh path/to/some_road.sh path/to/vorazo [more arguments]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/x_display.sh"
scale="${E2E_SCALE:-1}"
e2e_start_display "$((1280 * scale))x$((800 * scale))"
trap 'kill "$E2E_NEW_DISPLAY_PID" 2>/dev/null || true' EXIT
export DISPLAY="$E2E_NEW_DISPLAY"
"$@"
