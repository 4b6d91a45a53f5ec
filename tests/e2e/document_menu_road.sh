#!/usr/bin/env bash
# The workspace's document list on a set with three documents and two mind
# maps, driven from outside: opening another document from it, renaming,
# reordering and deleting in its manage mode, undoing the delete, and
# switching the mind map. Usage: document_menu_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/document-menu-road"; fi
e2e_begin "$1"

# The set comes from an import, as on the main road.
e2e_start
e2e_import_road_pdf
set_id="$E2E_IMPORTED_SET"
e2e_shot 01-workspace

# Two more PDFs through the top bar's "添加文档".
python3 "$here/write_pdf.py" "$E2E_ROOT/notes.pdf" 2
python3 "$here/write_pdf.py" "$E2E_ROOT/extra.pdf" 3
e2e_pick_file_in_workspace "$E2E_ROOT/notes.pdf"
e2e_expect_sql "the second document" "select count(*) from StudyDocuments" 2
e2e_pick_file_in_workspace "$E2E_ROOT/extra.pdf"
e2e_expect_sql "the third document" "select count(*) from StudyDocuments" 3
e2e_shot 02-three-documents

# The document list under the top bar's last button.
e2e_click_from_centre 604 -340
sleep 0.5
e2e_shot 03-document-list

# A tap on the second document opens it in the active viewport: the page
# counter shows its two pages. The list stays.
e2e_grab "$E2E_ROOT/before-open.miff"
e2e_click_from_centre 312 -180
e2e_expect_window_changed "the second document opens" "$E2E_ROOT/before-open.miff" 20 60 24 -585 -313
e2e_shot 04-second-opened

# Manage mode: the first document is renamed by typing.
e2e_click_from_centre 584 -294
e2e_shot 05-manage
e2e_click_from_centre 518 -226
sleep 0.5
e2e_shot 06-rename-dialog
xdotool key ctrl+a
xdotool type --delay 40 "Lecture"
xdotool key Return
e2e_expect_sql "the first document is renamed" "select aliasName from StudyDocuments where filePathName = 'road.pdf'" "Lecture"
# The list comes back after its dialog with the new name.
sleep 1.5
e2e_shot 07-renamed

# The third document's handle, dragged to the top, stores the new order.
e2e_drag_from_centre 588 -134 588 -180 588 -235
order="select documentOrder from StudyDocumentVisualInfos"
e2e_expect_sql "the dragged document goes first" "$order" '["extra.pdf","road.pdf","notes.pdf"]'
e2e_shot 08-reordered

# Deleting the last one asks twice.
e2e_click_from_centre 552 -134
sleep 0.5
e2e_shot 09-delete-asked
e2e_click_from_centre 83 14
sleep 0.5
e2e_shot 10-delete-asked-again
e2e_click_from_centre 83 14
e2e_expect_sql "the document is deleted" "select group_concat(filePathName) from (select filePathName from StudyDocuments order by filePathName)" "extra.pdf,road.pdf"
e2e_shot 11-deleted

# Undo brings it back; the press on the button also closes the list.
e2e_click_from_centre -483 -301
e2e_expect_sql "undo brings the document back" "select count(*) from StudyDocuments where filePathName = 'notes.pdf'" 1
sleep 1
e2e_shot 12-undone

# "导出 PDF" on the first document's row asks how to export it.
# As pictures, every page, to a path typed into the save dialog.
e2e_export_first_document_flattened "$E2E_ROOT/exported.pdf" 3 13-export
e2e_expect "the exported file has the document's three pages" "$(qpdf --show-npages "$E2E_ROOT/exported.pdf" 2>&1)" 3
e2e_shot 15-exported
e2e_close

# A second mind map, written while the app is closed, gives the list its
# map section; a tap on that map switches to it and shows the map column.
e2e_sql "insert into MindMaps (id, studySetId, name, isMaster, creationTime)
         values ('road-map-2', '$set_id', 'Review map', 0, $(date +%s%3N))"
e2e_start
e2e_click_from_centre -71 -123
sleep 2
e2e_click_from_centre 604 -340
sleep 0.5
e2e_shot 16-map-section
e2e_expect_sql "the map column starts hidden" "select mindMapVisible from StudyVisualInfos" 0
e2e_click_from_centre 355 -3
e2e_expect_sql "switching the map shows its column" "select mindMapVisible from StudyVisualInfos" 1
sleep 1
e2e_shot 17-map-switched
e2e_click_from_centre 604 -340
sleep 0.5
e2e_shot 18-second-map-current
e2e_click_from_centre -300 200
e2e_close
