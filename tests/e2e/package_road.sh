#!/usr/bin/env bash
# A study set exported to a package through its card's menu and imported
# again through the create sheet's "导入学习集" as a copy: both sets are on
# the home screen and the copy's rows are its own. Driven from outside.
# Usage: package_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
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
e2e_close
