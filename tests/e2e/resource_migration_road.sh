#!/usr/bin/env bash
# A study set kept in the old layout, its synced files under ".sync", is
# moved into resources/ when the app starts: files, content rows, queued
# sync changes and the blob cache name the new places and ".sync" is gone.
# Usage: resource_migration_road.sh path/to/vorazo
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec "$here/own_display.sh" "$0" "$@"
source "$here/app_session.sh"
if [ -n "${E2E_SHOTS:-}" ]; then E2E_SHOTS="$E2E_SHOTS/resource-migration-road"; fi
e2e_begin "$1"

# A first start makes the database; the legacy set is written into it while
# the app is closed.
e2e_start
e2e_close

set_id="6f1c2a4e-9b7d-4e1a-8c3f-2d5b7a9e0c11"
set_dir="$E2E_ROOT/data/study_sets/$set_id"
mkdir -p "$set_dir/.sync/draw_object_picture" "$set_dir/.sync/study_set_cover" "$set_dir/.sync/orphans"
printf 'picture-bytes' > "$set_dir/.sync/draw_object_picture/P1.PNG"
printf 'cover-bytes' > "$set_dir/.sync/study_set_cover/cover.jpg"
printf 'nobody names me' > "$set_dir/.sync/orphans/left.bin"
picture="$set_dir/.sync/draw_object_picture/P1.PNG"
cover="$set_dir/.sync/study_set_cover/cover.jpg"
sqlite3 "$E2E_DB" <<SQL
INSERT INTO StudySets (id, name, dir, coverPath, creationTime, lastOpenTime)
  VALUES ('$set_id', '旧版同步学习集', '$set_dir', '$cover', 0, 0);
INSERT INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, data, positionType,
  offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime)
  VALUES ('pic-1', '$set_id', 'a.pdf', 'l', 0, 1, '.sync/draw_object_picture/P1.PNG', 0, 0, 0, 0, 1, 1, 0, 0);
INSERT INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, updatedAt)
  VALUES ('b1', '$set_id', 'x', '$picture', 'uploaded', 0);
INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, blobRefsJson, createdAt)
  VALUES ('change-1', '$set_id', 'TextOrPictureInfo', 'pic-1', 'upsert',
          '{"id":"pic-1","type":1,"data":"$picture"}', '[{"blobId":"b1","localPath":"$picture"}]', 0);
SQL

e2e_start
e2e_shot home-after-migration
target="$set_dir/resources/draw_object_picture/b1.png"
[ "$(cat "$target")" = "picture-bytes" ] || e2e_fail "the picture is not at $target"
e2e_expect_sql "the picture row names the new place" \
  "select data from TextOrPictureInfos where id = 'pic-1'" "resources/draw_object_picture/b1.png"
e2e_expect_sql "the blob cache names the new place" \
  "select localPath from SyncBlobCache where blobId = 'b1'" "$target"
e2e_expect_sql "the queued change names the new place" \
  "select json_extract(payloadJson, '\$.data') || ' ' || json_extract(blobRefsJson, '\$[0].localPath') from SyncPendingChanges" \
  "resources/draw_object_picture/b1.png $target"
cover_row="$(e2e_sql "select coverPath from StudySets where id = '$set_id'")"
case "$cover_row" in
  "$set_dir/resources/study_set_cover/legacy_"*.jpg) ;;
  *) e2e_fail "the cover row names $cover_row" ;;
esac
[ "$(cat "$cover_row")" = "cover-bytes" ] || e2e_fail "the cover did not move"
[ ! -e "$set_dir/.sync" ] || e2e_fail "the .sync folder is still there: $(find "$set_dir/.sync")"
echo "e2e: ok: the legacy set moved into resources at start-up"
e2e_close
