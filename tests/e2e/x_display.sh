# A virtual X display of its own for a road, or for one device of a road:
# Xvfb chooses a free display number and writes it to the descriptor it is
# given, so that roads side by side never share one. Sourced by
# app_session.sh and own_display.sh.

# Starts a display of the given size (1280x800 unless told), up to ten
# seconds; leaves its name (":N") in E2E_NEW_DISPLAY and the server's
# process in E2E_NEW_DISPLAY_PID.
e2e_start_display() {
  local size="${1:-1280x800}" number_file
  number_file="$(mktemp "${TMPDIR:-/tmp}/vorazo-display.XXXXXX")"
  # -noreset: the keys bound for typed text stay while no app is connected.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
  E2E_NEW_DISPLAY_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$number_file" ] && break
    kill -0 "$E2E_NEW_DISPLAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    rm -f "$number_file"
    echo "e2e: FAIL: no X display: Xvfb gave no display number within ten seconds" >&2
    return 1
  fi
  E2E_NEW_DISPLAY=":$(tr -d '\n' <"$number_file")"
  rm -f "$number_file"
}
