#!/usr/bin/env bash
# A study set exported to a package through its card's menu and imported
# again through the create sheet's "导入学习集" as a copy: both sets are on
# the home screen and the copy's rows are its own. Then imports killed while
# they wait for the conflict's answer and right after it: after a restart
# every set is whole and no work or staging folder is left. Driven from
# outside.
# Usage: package_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/package-road"; fi
e2e_begin "$1"

e2e_start
e2e_import_road_pdf
source_set="$E2E_IMPORTED_SET"
e2e_click_from_centre -605 -340
sleep 1
e2e_shot 01-home

# The card's menu exports the set; the save dialog takes the typed path.
package="$E2E_ROOT/road.qv"
e2e_export_first_set_package "$package" 02
sleep 1
e2e_shot 04-exported
entries="$(unzip -Z1 "$package")"
grep -qx "database/data.enc" <<<"$entries" || e2e_fail "the package has no database part"
grep -qx "documents/road.pdf" <<<"$entries" || e2e_fail "the package lacks the set's PDF"
echo "e2e: ok: the package holds the rows and the PDF"

# "导入学习集" reads it back; the set exists, so it is imported as a copy.
e2e_import_package_as_copy "$package" 05-conflict
e2e_expect_sql "the copy is made" "select count(*) from StudySets where name = 'road 副本'" 1
copy_set="$(e2e_sql "select id from StudySets where name = 'road 副本'")"
e2e_expect "the copy has its own document row" \
  "$(e2e_sql "select count(*) from StudyDocuments where studysetId = '$copy_set' and filePathName = 'road.pdf'")" 1
cmp -s "$E2E_ROOT/road.pdf" "$E2E_ROOT/data/study_sets/$copy_set/road.pdf" || e2e_fail "the copy lacks the PDF"
e2e_expect "the original is untouched" "$(e2e_sql "select count(*) from StudySets where id = '$source_set'")" 1
sleep 1
e2e_shot 06-both-sets

# Every set of the package has its document row and its PDF, and no import
# left a folder.
work="$E2E_ROOT/cache/vorazo/tmp/study_set_package"
expect_no_half_set() {
  local set
  for set in $(e2e_sql "select id from StudySets where name in ('road', 'road 副本')"); do
    e2e_expect "set $set has its document row" \
      "$(e2e_sql "select count(*) from StudyDocuments where studysetId = '$set' and filePathName = 'road.pdf'")" 1
    cmp -s "$E2E_ROOT/road.pdf" "$E2E_ROOT/data/study_sets/$set/road.pdf" || e2e_fail "set $set lacks its PDF: $1"
  done
  e2e_expect "no work folder is left: $1" "$(find "$work" -mindepth 1 -maxdepth 1 -name 'project_import_*' | wc -l)" 0
  e2e_expect "no staging folder is left: $1" "$(find "$E2E_ROOT/data/study_sets" -mindepth 1 -maxdepth 1 -name '*_*' | wc -l)" 0
  echo "e2e: ok: every set is whole and no import folder is left $1"
}

# Killed while the conflict dialog waits: the package is extracted.
e2e_click_from_centre -231 -123
e2e_click_from_centre -147 291
sleep 1
xdotool type --delay 20 "$package"
xdotool key Return
sleep 2
e2e_shot 07-conflict-before-kill
compgen -G "$work/project_import_*" >/dev/null || e2e_fail "the import has no work folder while it asks"
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
e2e_start
expect_no_half_set "after a kill at the conflict"
e2e_expect_sql "the kill at the conflict made no copy" "select count(*) from StudySets where name = 'road 副本'" 1

# Killed as soon as the answer is given, wherever the import then is.
e2e_import_package_as_copy "$package"
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
e2e_start
expect_no_half_set "after a kill at the answer"
e2e_shot 08-after-kills
e2e_close
