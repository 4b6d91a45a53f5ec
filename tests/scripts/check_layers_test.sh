#!/usr/bin/env bash
# Checks that check-layers flags an include that points up, an exception
# that no longer happens and a folder on no floor, and passes includes that
# point down or stay on their floor.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# expect WANTED_EXIT DESCRIPTION EXCEPTIONS FILE=INCLUDE...
expect() {
  local wanted="$1" description="$2" listed="$3"
  shift 3
  rm -rf "$work/app" && mkdir -p "$work/app/pages" "$work/app/database/repos" "$work/app/base"
  touch "$work/app/pages/page.h" "$work/app/database/repos/repos.h" "$work/app/base/paths.h"
  local pair
  for pair in "$@"; do
    mkdir -p "$work/app/$(dirname "${pair%%=*}")"
    printf '#include "%s"\n' "${pair#*=}" >>"$work/app/${pair%%=*}"
  done
  printf '%s\n' "$listed" >"$work/exceptions"
  "$check" "$work/app" "$work/exceptions" >/dev/null 2>&1
  local status=$?
  if ((status != wanted)); then
    echo "$description: exit $status, wanted $wanted"
    failures=$((failures + 1))
  fi
}
expect 0 "down" "" 'pages/view.cpp=database/repos/repos.h' 'database/repos/repos.cpp=base/paths.h'
expect 0 "same floor" "" 'pages/view.cpp=pages/page.h' 'widgets/list.cpp=pages/page.h'
expect 0 "outside the app" "" 'base/paths.cpp=toolkit/json/json.h'
expect 1 "up" "" 'database/repos/repos.cpp=pages/page.h'
expect 0 "listed" "database/repos/repos.cpp -> pages/page.h" 'database/repos/repos.cpp=pages/page.h'
expect 1 "listed but gone" "database/repos/repos.cpp -> pages/page.h" 'pages/view.cpp=base/paths.h'
expect 1 "on no floor" "" 'attic/old.cpp=base/paths.h'
echo "$((7 - failures)) passed, $failures failed"
((failures == 0))
