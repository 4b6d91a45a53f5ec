# Drives the real vorazo binary from outside on a virtual X display: its own
# configuration, data and cache folders, real X input through xdotool, and
# screenshots. Sourced by the road scripts; they call e2e_begin first.
E2E_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$E2E_HERE/x_display.sh"

# The app draws its own title strip across the top of its window; what it
# shows lies below. Roads place the pointer from the centre of that content
# area: e2e_start makes the window the strip's height taller than the
# content would be, and the window's geometry, as a road reads it with
# `xdotool getwindowgeometry --shell "$E2E_WINDOW"`, is the content area's.
# The whole window's is e2e_window_frame_geometry's.
E2E_TITLE_BAR_HEIGHT=41

# E2E_SCALE=2 runs a road at device pixel ratio 2 on a display of twice the
# size: the roads keep reading and placing the pointer in the app's logical
# pixels, and only what reaches X is scaled.
E2E_SCALE="${E2E_SCALE:-1}"

# Text typed holds only characters of the keyboard map (bind_keysyms.py).
xdotool() {
  if [ "${1:-}" = type ]; then python3 "$E2E_HERE/bind_keysyms.py" "${!#}"; fi
  if [ "$#" -eq 3 ] && [ "$1" = getwindowgeometry ] && [ "$2" = --shell ] && [ "$3" = "${E2E_WINDOW:-}" ]; then
    e2e_window_frame_geometry | awk -F= -v bar="$E2E_TITLE_BAR_HEIGHT" \
      '$1 == "Y" { $2 += bar } $1 == "HEIGHT" { $2 -= bar } { print $1 "=" $2 }'
    return
  fi
  local scaled=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = mousemove ] && [ "$#" -ge 3 ]; then
      scaled+=(mousemove "$(($2 * E2E_SCALE))" "$(($3 * E2E_SCALE))")
      shift 3
    else
      scaled+=("$1")
      shift
    fi
  done
  command xdotool "${scaled[@]}"
}

e2e_window_frame_geometry() {
  command xdotool getwindowgeometry --shell "$E2E_WINDOW" | awk -F= -v scale="$E2E_SCALE" \
    '$1 ~ /^(X|Y|WIDTH|HEIGHT)$/ { $2 = int($2 / scale) } { print $1 "=" $2 }'
}

e2e_begin() {
  E2E_BIN="$1"
  E2E_DRAG_SOURCE="${2:-}"
  e2e_make_root
  E2E_SHOTS="${E2E_SHOTS:-$E2E_ROOT/shots}"
  mkdir -p "$E2E_SHOTS"
  unset QT_QPA_PLATFORM
  if [ "$E2E_SCALE" != 1 ]; then export QT_SCALE_FACTOR="$E2E_SCALE"; fi
  # The app's timing points go to its log; the road's figures are read from
  # there into a file beside the screenshots.
  export VORAZO_PERFORMANCE_TRACE=1
  E2E_TRACE="${E2E_TRACE:-$E2E_SHOTS/performance-trace.txt}"
  echo "e2e: working in $E2E_ROOT, screenshots in $E2E_SHOTS"
  trap 'e2e_end' EXIT
}

# A fresh installation's folders: home, configuration, cache, data and
# run-time folder, none shared with another road or with the user's.
e2e_make_root() {
  E2E_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/vorazo-e2e.XXXXXX")"
  mkdir -p "$E2E_ROOT/config/Selvane" "$E2E_ROOT/cache" "$E2E_ROOT/share" "$E2E_ROOT/data" "$E2E_ROOT/home"
  mkdir -m 700 "$E2E_ROOT/runtime"
  printf '[General]\nDataDir=%s\n' "$E2E_ROOT/data" > "$E2E_ROOT/config/Selvane/Quorbel.conf"
  export HOME="$E2E_ROOT/home" XDG_CONFIG_HOME="$E2E_ROOT/config" XDG_CACHE_HOME="$E2E_ROOT/cache" \
    XDG_DATA_HOME="$E2E_ROOT/share" XDG_RUNTIME_DIR="$E2E_ROOT/runtime"
  E2E_DB="$E2E_ROOT/data/note.db"
  E2E_PID="" E2E_WINDOW=""
}

# A road of several devices holds one session per device: each its own
# folders, app process, window and X display. The session e2e_begin made
# is "a"; e2e_add_session makes another on a display and switches to it,
# e2e_use_session switches between them. Every other helper works on the
# current session.
E2E_SESSION=a
E2E_SESSIONS=(a)
E2E_SESSION_VARIABLES=(E2E_ROOT E2E_DB E2E_PID E2E_WINDOW E2E_LOG_START HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
  XDG_RUNTIME_DIR DISPLAY)

e2e_add_session() {
  e2e_keep_session
  E2E_SESSIONS+=("$1")
  E2E_SESSION="$1"
  export DISPLAY="$2"
  e2e_make_root
  e2e_keep_session
}

e2e_use_session() {
  e2e_keep_session
  local variable kept
  for variable in "${E2E_SESSION_VARIABLES[@]}"; do
    kept="E2E_SESSION_${1}_$variable"
    printf -v "$variable" '%s' "${!kept:-}"
  done
  export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR DISPLAY
  E2E_SESSION="$1"
}

e2e_keep_session() {
  local variable
  for variable in "${E2E_SESSION_VARIABLES[@]}"; do
    printf -v "E2E_SESSION_${E2E_SESSION}_$variable" '%s' "${!variable:-}"
  done
}

# Starts the app and waits until its window is mapped.
e2e_start() {
  # Where this start's output begins in the log.
  E2E_LOG_START=$(($(stat -c %s "$E2E_ROOT/app.log" 2>/dev/null || echo 0) + 1))
  "$E2E_BIN" >>"$E2E_ROOT/app.log" 2>&1 &
  E2E_PID=$!
  E2E_WINDOW=""
  for _ in $(seq 1 100); do
    E2E_WINDOW="$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | tail -1 || true)"
    [ -n "$E2E_WINDOW" ] && break
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the app exited at start"
    sleep 0.2
  done
  [ -n "$E2E_WINDOW" ] || e2e_fail "no window appeared"
  # With no window manager the window keeps the size it asks for.
  eval "$(e2e_window_frame_geometry)"
  command xdotool windowsize "$E2E_WINDOW" "$((WIDTH * E2E_SCALE))" "$(((HEIGHT + E2E_TITLE_BAR_HEIGHT) * E2E_SCALE))"
  # Start-up stages run before the first real screen, which then slides in.
  e2e_expect_log "the app painted its first frame" "startup.first_frame" 1
  e2e_expect_window_still "the first screen stands in its place"
}

# On home, the create sheet's "导入文件" with a path typed into its file
# dialog; a screenshot name, when given, catches the dialog.
e2e_pick_file_on_home() {
  e2e_click_from_centre -231 -123
  e2e_click_from_centre -147 239
  sleep 1
  if [ -n "${2:-}" ]; then e2e_shot "$2"; fi
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# In the workspace, the top bar's "添加" and its "添加文档" with a path
# typed into the file dialog.
e2e_pick_file_in_workspace() {
  e2e_click_from_centre 520 -340
  sleep 1
  e2e_click_from_centre -80 -67
  sleep 1
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# On a fresh home screen, imports a new road.pdf (of four pages, or as many
# as a number argument asks; of text lines with the argument "text") through the create sheet's "导入文件" and waits
# for its workspace; the new set's id is left in E2E_IMPORTED_SET. The
# argument "consented" skips the first start's consent click.
e2e_import_road_pdf() {
  local pages=4 consented= text=
  for argument in "$@"; do
    case "$argument" in
      consented) consented=1 ;;
      text) text=text ;;
      *) pages="$argument" ;;
    esac
  done
  [ -n "$consented" ] || e2e_accept_privacy_consent
  python3 "$E2E_HERE/write_pdf.py" "$E2E_ROOT/road.pdf" "$pages" $text
  e2e_pick_file_on_home "$E2E_ROOT/road.pdf"
  e2e_expect_log "the imported set opens on its first page" "document.first_page_painted" 1
  # The workspace is still sliding in over the home screen: a click now
  # would miss what it aims at.
  sleep 1
  E2E_IMPORTED_SET="$(e2e_sql "select studysetId from StudyDocuments where filePathName = 'road.pdf'")"
  [ -n "$E2E_IMPORTED_SET" ] || e2e_fail "no document row for the imported PDF"
}

# On a fresh home screen, creates a study set of that name, opens it and adds
# an infinite canvas through the empty viewport's offer; the canvas's
# filePathName is left in E2E_CANVAS. A second argument "consented" skips
# the first start's consent click.
e2e_open_new_canvas() {
  [ "${2:-}" = consented ] || e2e_accept_privacy_consent
  e2e_click_from_centre -231 -123
  e2e_click_from_centre -147 187
  xdotool type --delay 40 "$1"
  xdotool key Return
  e2e_expect_sql "the new study set" "select name from StudySets where name = '$1'" "$1"
  sleep 1
  e2e_click_to_new_screen "the new set's workspace" -71 -123
  e2e_click_from_centre 0 0
  e2e_click_from_centre -80 53
  e2e_expect_sql "the canvas document" "select count(*) from StudyDocuments where type = 1" 1
  E2E_CANVAS="$(e2e_sql "select filePathName from StudyDocuments where type = 1")"
}

# Types a page number into the document tool bar's page field; the page
# scrolls to the top of the view.
e2e_go_to_page() {
  e2e_click_from_centre -584 -301
  xdotool key ctrl+a
  xdotool type "$1"
  xdotool key Return
}

# The bars of the extraction tool are found by their last quick colour,
# which no extract of the roads takes: the swatches lie 31 pixels apart,
# "连续摘录" 85 pixels left of the first one. Gives the swatch's position
# from the window's centre, or fails when no bar shows.
e2e_extract_bar_swatch() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local box
  box="$(e2e_grab - | convert miff:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -fuzz 1% \
    -fill black +opaque '#A5D6A7' -fill white -opaque '#A5D6A7' -format '%@' info: 2>/dev/null)"
  python3 -c 'import re,sys; w,h,x,y=map(int,re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)",sys.argv[1]).groups()); W,H=int(sys.argv[2]),int(sys.argv[3]);
sys.exit(1) if w>40 or h>40 or w<8 else print(x+w//2-W//2, y+h//2-H//2)' "$box" "$WIDTH" "$HEIGHT"
}

# Clicks the shown extraction bar this many pixels right of its last quick
# colour.
e2e_click_extract_bar() {
  local at offset="$1"
  at="$(e2e_extract_bar_swatch)" || e2e_fail "no bar to tap"
  set -- $at
  e2e_click_from_centre "$(($1 + offset))" "$2"
}

# On a page of text lines scrolled to the top of the view (write_pdf.py's
# "text"): a drag with the extraction tool across its first lines, and a
# rubber band beside them, where the page holds no text.
e2e_select_text_lines() { e2e_drag_from_centre -150 -166 0 -86; }
e2e_draw_rubber_band() { e2e_drag_from_centre 100 -40 180 60; }

# A press beside the page of text lines lets a selection or a bar go.
e2e_click_beside_text_lines() { e2e_click_from_centre 135 230; }

# Shows or hides a column of the workspace through the top bar's view menu:
# "card" or "mind_map" (the mind-map item's place may be moved by
# MIND_MAP_ITEM_Y).
e2e_toggle_workspace_column() {
  e2e_click_from_centre 394 -340
  case "$1" in
    card) e2e_click_from_centre 394 -250 ;;
    mind_map) e2e_click_from_centre 394 "${MIND_MAP_ITEM_Y:--280}" ;;
    *) e2e_fail "no workspace column named $1" ;;
  esac
}

# A long press at one point given from the window's centre, then a drag in
# small steps to another, held there; the caller releases (xdotool mouseup 1),
# after a screenshot of the drag when it wants one.
e2e_long_press_drag_from_centre() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local from_x="$1" from_y="$2" to_x="$3" to_y="$4" step
  xdotool mousemove "$((X + WIDTH / 2 + from_x))" "$((Y + HEIGHT / 2 + from_y))" mousedown 1
  sleep 0.9
  for step in $(seq 1 12); do
    xdotool mousemove "$((X + WIDTH / 2 + from_x + (to_x - from_x) * step / 12))" \
      "$((Y + HEIGHT / 2 + from_y + (to_y - from_y) * step / 12))"
    sleep 0.03
  done
}

# In the open card editor: its tool bar's mode button lets the mouse draw,
# then two strokes side by side on a canvas content that reaches the
# editor's upper part.
e2e_write_two_strokes_in_card_editor() {
  e2e_click_from_centre "${MODE_X:--179}" "${MODE_Y:--331}"
  sleep 0.5
  e2e_drag_from_centre "${STROKE1_X1:--200}" "${STROKE_Y1:--120}" "${STROKE1_X2:--100}" "${STROKE_Y2:--60}"
  sleep 0.5
  e2e_drag_from_centre "${STROKE2_X1:--50}" "${STROKE_Y1:--120}" "${STROKE2_X2:-50}" "${STROKE_Y2:--60}"
  sleep 1
}

# With the lasso on an infinite canvas, a loop around the two strokes
# written by e2e_stroke_from_centre at (-300, -150) and (-300, -50).
e2e_lasso_canvas_pair() { e2e_path_from_centre -340 -190 -100 -190 -100 40 -340 40 -340 -150; sleep 1; }

# With the extraction tool on an infinite canvas, a press held still
# starts a rectangle, dragged out from (60, -60) to (340, 80) from the
# window's centre; it waits under its bar, whose first quick colour is
# E2E_CANVAS_FIRST_QUICK_COLOUR.
E2E_CANVAS_FIRST_QUICK_COLOUR=(145 110)
e2e_hold_canvas_rectangle() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local step
  xdotool mousemove "$((X + WIDTH / 2 + 60))" "$((Y + HEIGHT / 2 - 60))" mousedown 1
  sleep 0.8
  for step in $(seq 1 10); do
    xdotool mousemove "$((X + WIDTH / 2 + 60 + 28 * step))" "$((Y + HEIGHT / 2 - 60 + 14 * step))"
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 1
}

# With the pen on a page, 十, 一, 二 and 三 side by side around the window's
# centre, one stroke a drag, all in one run of xdotool, as fast as a hand
# writes: each from a press through eight steps to a release. The tall
# stroke of 十 keeps the line one line: of flat strokes alone the line split
# would make rows.
e2e_write_shi_yi_er_san() {
  local strokes=(-190 0 -140 0  -165 -25 -165 25  -120 0 -80 2  -55 -18 -20 -17  -60 18 -10 19  15 -24 50 -23  18 0 47 1  10 24 60 25)
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2)) moves=() i step x0 y0 x1 y1
  for ((i = 0; i < ${#strokes[@]}; i += 4)); do
    x0=${strokes[i]} y0=${strokes[i + 1]} x1=${strokes[i + 2]} y1=${strokes[i + 3]}
    moves+=(mousemove $((cx + x0)) $((cy + y0)) mousedown 1)
    for step in 1 2 3 4 5 6 7 8; do
      moves+=(sleep 0.02 mousemove $((cx + x0 + (x1 - x0) * step / 8)) $((cy + y0 + (y1 - y0) * step / 8)))
    done
    moves+=(mouseup 1 sleep 0.15)
  done
  xdotool "${moves[@]}"
}

# In a review session: a tap turns the card, and the rating at that place
# of the answer's row is clicked: -411 "较难", 0 "一般", 411 "容易".
e2e_rate_review_card() {
  e2e_click_from_centre 0 0
  sleep 0.8
  e2e_click_from_centre "$1" 324
  sleep 0.6
}

# On home, the first set's card menu exports it to a package at a path,
# typed into the save dialog; waits for the file. A screenshot name prefix,
# when given, catches the menu and the dialog.
e2e_export_first_set_package() {
  e2e_click_from_centre -59 -17
  [ -z "${2:-}" ] || e2e_shot "$2-card-menu"
  e2e_click_from_centre -113 -168
  sleep 1
  [ -z "${2:-}" ] || e2e_shot "$2-save-dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  for _ in $(seq 1 50); do [ -s "$1" ] && break; sleep 0.2; done
  [ -s "$1" ] || e2e_fail "no package was written"
}

# On home, the create sheet's "导入学习集" reads a package whose set exists
# already, and the conflict dialog's choice imports it as a copy. A
# screenshot name, when given, catches the dialog.
e2e_import_package_as_copy() {
  e2e_click_from_centre -231 -123
  e2e_click_from_centre -147 291
  sleep 1
  local before="$E2E_ROOT/before-conflict.miff"
  e2e_grab "$before"
  xdotool type --delay 20 "$1"
  xdotool key Return
  e2e_expect_new_screen "the conflict dialog" "$before"
  [ -z "${2:-}" ] || e2e_shot "$2"
  e2e_click_from_centre 66 40
}

# In the workspace, "导出 PDF" on the first row of the top bar's document
# list exports that document as pictures, every page, to a path typed into
# the save dialog; waits for a file of that many pages. A screenshot name
# prefix, when given, catches the choice and the dialog.
e2e_export_first_document_flattened() {
  local path="$1" pages="$2"
  e2e_click_from_centre 604 -340
  sleep 0.5
  e2e_click_from_centre 584 -226
  sleep 1
  [ -z "${3:-}" ] || e2e_shot "$3-mode"
  # The dialog's card stands in the middle of the workspace, below the
  # title strip.
  e2e_click_from_centre 121 -96
  e2e_click_from_centre 205 165
  sleep 1
  [ -z "${3:-}" ] || e2e_shot "$3-save-dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$path"
  xdotool key Return
  for _ in $(seq 1 50); do
    [ "$(qpdf --show-npages "$path" 2>/dev/null)" = "$pages" ] && break
    sleep 0.2
  done
}

# Settings from the home sidebar, the theme sheet, its dark choice.
e2e_choose_dark_theme() {
  e2e_click_from_centre -373 -321
  sleep 1
  [ -z "${1:-}" ] || e2e_shot "$1-settings"
  e2e_click_from_centre 0 -187
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-theme-sheet"
  e2e_click_from_centre -160 302
  sleep 1
}

# On the settings screen, the shortcut panel (below the fold) gets a binding
# of E to the eraser: recorded in the editor, its action chosen and saved.
# A screenshot name prefix, when given, catches each stage.
e2e_bind_e_to_eraser() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))"
  for _ in $(seq 1 12); do xdotool click 5; done
  sleep 0.5
  e2e_click_from_centre 0 268
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-shortcuts-empty"
  e2e_click_from_centre 331 -315
  sleep 0.5
  e2e_click_from_centre 0 -113
  sleep 0.5
  xdotool key e
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-shortcut-recorded"
  e2e_click_from_centre 0 74
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-shortcut-actions"
  e2e_click_from_centre 0 -74
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-shortcut-editor"
  e2e_click_from_centre 149 219
  sleep 0.5
  [ -z "${1:-}" ] || e2e_shot "$1-shortcuts-saved"
  local bindings
  bindings="$(e2e_preference shortcut_bindings)"
  case "$bindings" in
    *'\"keyId\":101,\"modifiers\":0'*toggleEraser*) echo "e2e: ok: E is bound to the eraser" ;;
    *) e2e_fail "the binding is not stored: $bindings" ;;
  esac
}

# In a PDF document, E (bound by e2e_bind_e_to_eraser) chooses the eraser:
# a point of its button beside its icon shows the chosen tool's background.
e2e_expect_e_chooses_eraser() {
  local eraser idle_colour
  eraser=($(e2e_document_tool eraser "$E2E_PDF_TOOLS_FROM_CENTRE"))
  idle_colour="$(e2e_colour_from_centre $((eraser[0] - 12)) $((eraser[1] - 10)))"
  xdotool key e
  sleep 1
  [ -z "${1:-}" ] || e2e_shot "$1"
  [ "$(e2e_colour_from_centre $((eraser[0] - 12)) $((eraser[1] - 10)))" != "$idle_colour" ] ||
    e2e_fail "pressing E did not choose the eraser"
  echo "e2e: ok: pressing E chose the eraser"
}

# Starts the loopback test server: loopback only, ports of its own, gone by
# itself at the latest after its lifetime, and stopped with the road. Its
# ports are read with e2e_server_port (api, files, ...); its API port is
# left in E2E_API_PORT. A road that takes longer gives the lifetime in
# seconds.
e2e_start_test_server() {
  /usr/bin/python3 "$E2E_HERE/../fake_server/fake_server.py" --lifetime "${1:-240}" --idle 120 >"$E2E_ROOT/server.json" &
  E2E_SERVER_PID=$!
  trap 'kill "$E2E_SERVER_PID" 2>/dev/null || true; e2e_end' EXIT
  for _ in $(seq 1 300); do [ -s "$E2E_ROOT/server.json" ] && break; sleep 0.1; done
  [ -s "$E2E_ROOT/server.json" ] || e2e_fail "the test server gave no ports within thirty seconds"
  E2E_API_PORT="$(e2e_server_port api)"
}

e2e_server_port() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$E2E_ROOT/server.json" "$1"
}

# The requests the test server has seen, as JSON.
e2e_server_log() { curl -s "http://127.0.0.1:$E2E_API_PORT/__test/requests"; }

# The folders go; the screenshots and the app's log stay when they were
# asked for elsewhere.
e2e_end() {
  local session log
  for session in "${E2E_SESSIONS[@]}"; do
    e2e_use_session "$session"
    if [ -n "${E2E_PID:-}" ]; then kill "$E2E_PID" 2>/dev/null || true; fi
  done
  wait || true
  for session in "${E2E_SESSIONS[@]}"; do
    e2e_use_session "$session"
    log=app.log
    [ "$session" = a ] || log="app-$session.log"
    if [ -f "$E2E_ROOT/app.log" ]; then cp "$E2E_ROOT/app.log" "$E2E_SHOTS/$log"; fi
    rm -rf "$E2E_ROOT"
  done
}

e2e_fail() {
  echo "e2e: FAIL: $*" >&2
  [ -n "${E2E_WINDOW:-}" ] && e2e_grab - | convert miff:- "$E2E_SHOTS/failure.png"
  [ -f "$E2E_ROOT/app.log" ] && tail -30 "$E2E_ROOT/app.log" >&2
  exit 1
}

# Pointer positions are relative to the window's centre, so that they do not
# depend on where the window manager put it.
e2e_click_from_centre() {
  local dx="$1" dy="$2"
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  xdotool mousemove "$((X + WIDTH / 2 + dx))" "$((Y + HEIGHT / 2 + dy))" click 1
  sleep 0.5
}

# The document tool bar centres its tools, 40 px apart, in the width that
# its ends leave: the page field on the left, the realtime beautification
# entry on the right. Tools are named in their order from the left; the
# first stands this far left of the window's centre, on a PDF document and
# on an infinite canvas, whose bar holds more tools.
E2E_DOCUMENT_TOOLS=(extraction pen pencil marker eraser text picture lasso tape laser ruler fullscreen zoom_in zoom_out more)
E2E_PDF_TOOLS_FROM_CENTRE=-195
E2E_CANVAS_TOOLS_FROM_CENTRE=-286
E2E_DOCUMENT_TOOLS_TOP=-301

# The position of a tool of the document tool bar, by its name and the
# position of the bar's first tool: "dx dy" from the window's centre.
e2e_document_tool() {
  local index
  for index in "${!E2E_DOCUMENT_TOOLS[@]}"; do
    if [ "${E2E_DOCUMENT_TOOLS[$index]}" = "$1" ]; then
      echo "$(($2 + 40 * index)) $E2E_DOCUMENT_TOOLS_TOP"
      return
    fi
  done
  e2e_fail "no document tool named $1"
}

# Clicks a tool of a PDF document's tool bar by its name.
e2e_click_document_tool() {
  # shellcheck disable=SC2046
  e2e_click_from_centre $(e2e_document_tool "$1" "$E2E_PDF_TOOLS_FROM_CENTRE")
}

# The screen as a person sees it, as an uncompressed image file. Read from
# each window, not from the root: the virtual display's root leaves the
# app's menus and dialogs black, though they are drawn.
e2e_grab() {
  import -silent -window root "miff:$1"
}

# The screen is taken at once and turned into PNG beside the road, which
# does not wait for the encoding; e2e_end does.
e2e_shot() {
  local raw="$E2E_SHOTS/$1.miff"
  e2e_grab "$raw"
  { convert "$raw" "$E2E_SHOTS/$1.png" && rm -f "$raw"; } &
}

# Closes the window as a user does and expects a clean exit: within five
# seconds, with status 0, no crash, abort or failed database write in its
# output, none of its child processes left behind and the database closed,
# with no journal left to recover at the next start. The time it took counts
# from the close request's sending: the interpreter that sends it takes a
# while to start on a busy machine, which is none of the app's.
e2e_close() {
  local children sent
  children="$(e2e_descendants "$E2E_PID")"
  sent="$(python3 "$E2E_HERE/close_window.py" "$E2E_WINDOW")"
  e2e_await_exit "$sent" "$children"
}

# Waits up to five seconds for an app whose window is closing (since the
# given time in ms, with the given helper processes) to exit cleanly.
e2e_await_exit() {
  local sent="$1" children="$2" took
  for _ in $(seq 1 50); do
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID"
    e2e_fail "the app did not exit within five seconds of its window being closed"
  fi
  wait "$E2E_PID" || e2e_fail "the app exited with status $?"
  took=$(($(date +%s%3N) - sent))
  E2E_PID=""
  # Helpers that see the app gone end within a moment (the web engine's do).
  for child in $children; do
    for _ in $(seq 1 20); do
      kill -0 "$child" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$child" 2>/dev/null; then e2e_fail "process $child of the app is left after its exit: $(ps -o args= -p "$child")"; fi
  done
  if tail -c "+$E2E_LOG_START" "$E2E_ROOT/app.log" | grep -E "$E2E_CRASH_LINES" >&2; then
    e2e_fail "the app's output tells of a crash or an abort"
  fi
  if tail -c "+$E2E_LOG_START" "$E2E_ROOT/app.log" | grep -E "$E2E_FAILED_WRITE_LINES" >&2; then
    e2e_fail "a write of the app to its database failed"
  fi
  if e2e_journal_to_recover "$E2E_DB-journal" || [ -s "$E2E_DB-wal" ]; then
    e2e_fail "the database was left with a journal to recover at the next start:" \
      "$(for journal in "$E2E_DB-journal" "$E2E_DB-wal"; do
        [ -s "$journal" ] && echo "$(basename "$journal") of $(stat -c %s "$journal") bytes, starting $(od -An -tx1 -N16 "$journal" | tr -d ' \n')"
      done)"
  fi
  echo "e2e: ok: the app exited cleanly in $took ms"
}

# A rollback journal that the next start plays back. An empty one, as a
# process killed just after making it leaves, or one killed before its
# pages were synced (SQLite writes the header's leading magic only then, so
# its first byte is still zero) has nothing to recover: SQLite leaves it
# until the next write and never reads it as one to roll back.
e2e_journal_to_recover() {
  [ -s "$1" ] && [ "$(od -An -tx1 -N1 "$1" | tr -d ' \n')" != 00 ]
}

# What Qt, the C++ runtime, SQLite and the sanitizers write when a program
# dies or leaves something half done.
E2E_CRASH_LINES='terminate called|Aborted|core dumped|Segmentation fault|ASSERT|QFATAL|Fatal|AddressSanitizer|runtime error:|QThread: Destroyed while|removeDatabase: connection .* is still in use|unable to close due to unfinalized'

# What the app's stores write when a row could not be written.
E2E_FAILED_WRITE_LINES='(添加|更新|删除)失败: |database is locked'

# The processes the app started, and theirs.
e2e_descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    e2e_descendants "$child"
  done
}

# The road's figures of the performance trace, beside their targets, into
# the trace file; fails when one of them was never traced.
e2e_trace_figures() {
  python3 "$E2E_HERE/trace_figures.py" "$E2E_ROOT/app.log" >"$E2E_TRACE" || {
    cat "$E2E_TRACE" >&2
    e2e_fail "a figure is missing from the performance trace"
  }
  sed 's/^/e2e: trace: /' "$E2E_TRACE"
}

# The app may be writing: a locked database is waited for.
e2e_sql() {
  sqlite3 -batch -noheader -cmd ".timeout 5000" "$E2E_DB" "$1"
}

e2e_expect() {
  local what="$1" got="$2" want="$3"
  [ "$got" = "$want" ] || e2e_fail "$what: got '$got', want '$want'"
  echo "e2e: ok: $what"
}

# Like e2e_expect for the answer of a query, which may come a moment after
# the input that causes it: asked again for up to five seconds.
e2e_expect_sql() {
  local what="$1" query="$2" want="$3" got=""
  for _ in $(seq 1 25); do
    got="$(e2e_sql "$query" 2>/dev/null || true)"
    [ "$got" = "$want" ] && break
    sleep 0.2
  done
  e2e_expect "$what" "$got" "$want"
}

# Like e2e_expect for what a command prints, which may come some time after
# the input that causes it: asked again every fifth of a second for up to
# the given seconds (ten unless told).
e2e_expect_eventually() {
  local what="$1" command="$2" want="$3" tries=$((${4:-10} * 5)) got=""
  for _ in $(seq 1 "$tries"); do
    got="$(eval "$command" 2>/dev/null || true)"
    [ "$got" = "$want" ] && break
    sleep 0.2
  done
  e2e_expect "$what" "$got" "$want"
}

# After an input that brings a new screen, a dialog or a sheet: waits for
# the window to differ from an image taken by e2e_grab before the input, in
# at least 2000 pixels, and then to stand still, so that it has come and
# slid into its place.
e2e_expect_new_screen() {
  e2e_expect_window_changed "$1" "$2" 2000
  e2e_expect_window_still "$1 stands in its place"
}

# Clicks at a point given from the window's centre and waits for the
# screen it brings (e2e_expect_new_screen).
e2e_click_to_new_screen() {
  local what="$1" before="$E2E_ROOT/before-click.miff"
  e2e_grab "$before"
  e2e_click_from_centre "$2" "$3"
  e2e_expect_new_screen "$what" "$before"
}

# A first start asks for the privacy consent; its accepting button takes
# the question away and shows the home screen.
e2e_accept_privacy_consent() { e2e_click_to_new_screen "the home screen after the consent" 125 62; }

# The card editor is a window of its own, named by its title; waited for up
# to ten seconds.
e2e_expect_card_editor_open() {
  timeout 10 xdotool search --sync --onlyvisible --name '^编辑卡片$' >/dev/null || e2e_fail "$1: no editor window"
  echo "e2e: ok: $1"
}

# Waits up to ten seconds for this start of the app to have written a
# line holding a text a number of times, as the performance trace's marks.
e2e_expect_log() {
  local what="$1" text="$2" times="$3" seen=0
  for _ in $(seq 1 50); do
    seen="$(tail -c "+$E2E_LOG_START" "$E2E_ROOT/app.log" | grep -c -F "$text" || true)"
    [ "$seen" -ge "$times" ] && break
    sleep 0.2
  done
  [ "$seen" -ge "$times" ] || e2e_fail "$what: '$text' is in the log $seen times, $times were awaited"
  echo "e2e: ok: $what"
}

# Waits for an error notice of a text to be shown this many times since
# the start (each notice writes a line of its text to the log) and for its
# red bar to stand at the top of the window.
e2e_expect_error_notice() {
  local what="$1" text="$2" times="$3" colour=""
  e2e_expect_log "$what: the notice is shown" "提示已显示：kind=error，message=$text" "$times"
  for _ in $(seq 1 25); do
    colour="$(e2e_colour_from_centre -605 -324)"
    [ "$colour" = "srgb(217,58,58)" ] && break
    sleep 0.2
  done
  e2e_expect "$what: the notice's bar is on screen" "$colour" "srgb(217,58,58)"
}

# A value of the app's preferences file, as JSON text.
e2e_preference() {
  python3 -c 'import json,os,sys; f=sys.argv[1]; print(json.dumps(json.load(open(f)).get(sys.argv[2]) if os.path.exists(f) else None))' \
    "$XDG_CONFIG_HOME/vorazo/preferences.json" "$1"
}

# The screen's colour at a point given from the window's centre, as
# ImageMagick names it ("srgb(255,255,255)").
e2e_colour_from_centre() {
  local dx="$1" dy="$2"
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  e2e_grab - | convert miff:- -format "%[pixel:p{$((X + WIDTH / 2 + dx)),$((Y + HEIGHT / 2 + dy))}]" info:
}

# How many pixels of the window differ (beyond a small fuzz) between the
# screen now and an image taken by e2e_grab; or of a part of it, given as
# width, height and top left from the window's centre.
e2e_window_difference() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local width="$WIDTH" height="$HEIGHT" left="$X" top="$Y" scale="$E2E_SCALE" crop differing
  if [ $# -ge 5 ]; then width="$2" height="$3" left="$((X + WIDTH / 2 + $4))" top="$((Y + HEIGHT / 2 + $5))"; fi
  crop="$((width * scale))x$((height * scale))+$((left * scale))+$((top * scale))"
  differing="$(e2e_grab - | compare -metric AE -fuzz 8% \( miff:- -crop "$crop" \) \( "$1" -crop "$crop" \) null: 2>&1 || true)"
  # Counted in the app's logical pixels, as the bounds are.
  [ "$scale" = 1 ] || differing="$(awk -v n="$differing" -v s="$scale" 'BEGIN { if (n + 0 == n) printf "%d", n / (s * s); else print n }')"
  echo "$differing"
}

# Compares the window, or a part of it, with an image every half second
# for up to ten seconds until the number of differing pixels passes a test
# ("-ge 2000", "-le 900"); gives the last number, and fails when it never
# passed.
e2e_await_window_difference() {
  local image="$1" test="$2" bound="$3" differing=""
  shift 3
  for _ in $(seq 1 20); do
    differing="$(e2e_window_difference "$image" "$@")"
    if [ "${differing%.*}" "$test" "$bound" ] 2>/dev/null; then
      echo "$differing"
      return 0
    fi
    sleep 0.5
  done
  echo "$differing"
  return 1
}

# Waits for a part of the window (width, height and top left from its
# centre) to differ from an image taken by e2e_grab in at least a number of
# pixels: what an input shows there has come.
e2e_expect_window_changed() {
  local what="$1" image="$2" pixels="$3" differing
  shift 3
  differing="$(e2e_await_window_difference "$image" -ge "$pixels" "$@")" ||
    e2e_fail "$what: only $differing pixels changed, $pixels were awaited"
  echo "e2e: ok: $what ($differing pixels changed)"
}

# Waits up to ten seconds for a part of the window (width, height and top
# left from its centre) to stand still, as it does when a screen has slid
# into its place.
e2e_expect_window_still() {
  local what="$1" still="$E2E_ROOT/still.miff" differing=""
  shift
  for _ in $(seq 1 20); do
    e2e_grab "$still"
    sleep 0.3
    differing="$(e2e_window_difference "$still" "$@")"
    [ "${differing%.*}" = 0 ] 2>/dev/null && break
  done
  [ "${differing%.*}" = 0 ] 2>/dev/null || e2e_fail "$what: $differing pixels still change"
  echo "e2e: ok: $what"
}

# Waits for the window to look like the image again, up to ten seconds: at
# most a share (per mille) of its pixels may differ.
e2e_expect_window_like() {
  local what="$1" image="$2" per_mille="$3" differing
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local allowed=$((WIDTH * HEIGHT * per_mille / 1000))
  differing="$(e2e_await_window_difference "$image" -le "$allowed")" ||
    e2e_fail "$what: $differing pixels differ, at most $allowed may"
  echo "e2e: ok: $what ($differing pixels differ)"
}

# Draws a short stroke down to the right from a point given from the
# window's centre, in small steps as a hand does.
e2e_stroke_from_centre() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local left=$((X + WIDTH / 2 + $1)) top=$((Y + HEIGHT / 2 + $2)) step
  xdotool mousemove "$left" "$top" mousedown 1
  for step in $(seq 1 20); do
    xdotool mousemove "$((left + step * 8))" "$((top + step * 3))"
    sleep 0.02
  done
  xdotool mouseup 1
}

# A press at the first of some points given from the window's centre, a
# drag through the others in small steps as a hand moves, and a release at
# the last. A stalled app merges the moves it finds queued; the steps keep
# enough of them apart for the shape to survive.
e2e_path_from_centre() {
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2)) x="$1" y="$2" step
  shift 2
  xdotool mousemove "$((cx + x))" "$((cy + y))" mousedown 1
  while [ $# -ge 2 ]; do
    for step in $(seq 1 10); do
      xdotool mousemove "$((cx + x + ($1 - x) * step / 10))" "$((cy + y + ($2 - y) * step / 10))"
      sleep 0.03
    done
    x="$1" y="$2"
    shift 2
  done
  xdotool mouseup 1
}

# A press-drag-release along a straight line between two points given from
# the window's centre.
e2e_drag_from_centre() { e2e_path_from_centre "$@"; }

# Waits up to five seconds for a query's answer to differ from a value and
# gives the new answer.
e2e_sql_changed_from() {
  local query="$1" before="$2" got=""
  for _ in $(seq 1 25); do
    got="$(e2e_sql "$query" 2>/dev/null || true)"
    [ "$got" != "$before" ] && break
    sleep 0.2
  done
  echo "$got"
}

# Drags a file from outside (the drag source given to e2e_begin) onto the
# middle of the window and drops it there, moving step by step as a hand
# does. A screenshot name, when given, catches the screen just after the
# drop, while a short notice still shows; a second one catches the file held
# over the window, and E2E_DROP_BADGE_COLOUR then holds the colour of the
# "导入" badge's copy mark.
e2e_drop_file() {
  # A drag that never ends holds the source; it is not waited for forever.
  timeout 20 "$E2E_DRAG_SOURCE" "$1" 2>>"$E2E_ROOT/drag.log" &
  local source_pid=$! step
  timeout 10 xdotool search --sync --onlyvisible --name '^drag-source$' >/dev/null || e2e_fail "no drag source appeared"
  xdotool mousemove 40 40
  sleep 0.2
  xdotool mousedown 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$E2E_WINDOW")"
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove "$((40 + (X + WIDTH / 2 - 40) * step / 8))" "$((40 + (Y + HEIGHT / 2 - 40) * step / 8))"
    sleep 0.1
  done
  xdotool mousemove "$((X + WIDTH / 2 + 10))" "$((Y + HEIGHT / 2 + 10))"
  sleep 0.3
  if [ -n "${3:-}" ]; then
    e2e_shot "$3"
    # A point of the "导入" badge's copy mark, beside the pointer.
    E2E_DROP_BADGE_COLOUR="$(e2e_colour_from_centre 43 45)"
  fi
  xdotool mouseup 1
  if [ -n "${2:-}" ]; then
    sleep 0.5
    e2e_shot "$2"
  fi
  wait "$source_pid" || e2e_fail "the drag source failed"
}

# The last SMS code the test server (on the given port) sent to a phone.
e2e_sms_code() {
  curl -s "http://127.0.0.1:$2/__test/sms" | python3 -c 'import json,sys; print(json.load(sys.stdin).get(sys.argv[1], ""))' "$1"
}

# From home: the account tab, then its sign-in card's button, which opens
# the login page.
e2e_open_login_page() {
  e2e_click_to_new_screen "the account tab" -551 -49
  e2e_click_to_new_screen "the login page" 144 15
}

# On the open login page: signs in with an SMS code that the loopback test
# server (on the given port) sent; the filled form's screenshot gets the name.
# A code sent to that phone before, to another device, is not taken.
e2e_sign_in_by_sms() {
  local phone="$1" port="$2" shot="$3" code="" earlier
  earlier="$(e2e_sms_code "$phone" "$port")"
  e2e_click_from_centre 0 41
  xdotool type --delay 30 "$phone"
  e2e_click_from_centre 135 123
  for _ in $(seq 1 50); do
    code="$(e2e_sms_code "$phone" "$port")"
    [ "$code" != "$earlier" ] && break
    sleep 0.1
  done
  [ "$code" != "$earlier" ] || code=""
  [ -n "$code" ] || e2e_fail "no code was sent"
  e2e_click_from_centre 0 122
  xdotool type --delay 30 "$code"
  e2e_click_from_centre -175 169
  e2e_shot "$shot"
  local before="$E2E_ROOT/before-sign-in.miff"
  e2e_grab "$before"
  e2e_click_from_centre 0 221
  # The question stands over the form, whose button spins and whose code
  # field counts down the while: only the question's place is watched.
  e2e_expect_window_changed "the question about the guest's sets" "$before" 2000 286 137 -153 -107
  # The sample set of a fresh installation is a guest's set: moving it into
  # the account is put off.
  e2e_shot "$shot-guest-sets"
  e2e_click_from_centre -102 5
  sleep 1
}
