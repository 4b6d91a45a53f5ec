/*
 * Exercises the startup clean-up of staged sync resources, each of which is a row plus a file on
 * disk. The tests stage copies, write journal entries whose stagedRefsJson may name them, run the
 * clean-up once and compare the rows and files left. A copy goes when no readable reference list
 * names it and it was not staged after the run began; a file that cannot be removed ends the run.
 */
#include "services/sync/sync_staging_cleanup_service.h"

#include "database/db_helper.h"
#include "services/sync/sync_local_store.h"
#include "support/captured_log.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "support/write_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

using tk::test::run;

class SyncStagingCleanupTest : public ::testing::Test {
 protected:
  // The default createdAt of 1 is one millisecond after the epoch, so a copy counts as old unless
  // a test passes a later time.
  QString stage(const QString& snapshotId, qint64 createdAt = 1) {
    const QString path = QDir(data.path()).filePath("sync_staging/" + snapshotId + ".png");
    QDir().mkpath(QFileInfo(path).path());
    tk::test::writeFile(path, "png");
    run(SyncLocalStore().saveStagedResourceAsync({.snapshotId = snapshotId, .studySetId = "set-1", .sha256 = snapshotId,
                                                  .mimeType = "image/png", .sizeBytes = 3, .stagedPath = path,
                                                  .refCount = 5, .createdAt = createdAt}));
    return path;
  }
  void journal(const QString& id, const QString& stagedRefsJson) {
    run(run(DBHelper::instance().database())->execute(
        "INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, stagedRefsJson, "
        "createdAt) VALUES (?, 'set-1', 'ExPage', ?, 'upsert', '{}', ?, 1)",
        {id.toStdString(), id.toStdString(), stagedRefsJson.toStdString()}));
  }
  QStringList stagedRows() {
    QStringList ids;
    for (const auto& resource : run(SyncLocalStore().getAllStagedResourcesAsync())) ids << resource.snapshotId;
    // Sorted so that the comparisons do not depend on the order in which the store returns its
    // rows.
    ids.sort();
    return ids;
  }

  tk::test::TemporaryDataDirectory data;
};

TEST_F(SyncStagingCleanupTest, OrphansGoWithTheirFilesAndReferencedOrNewCopiesStay) {
  const QString referenced = stage("referenced");
  const QString orphan = stage("orphan");
  const QString gone = stage("gone");
  // The row stays while its file is gone: a missing file must not count as a failed removal, or
  // the run would stop here.
  QFile::remove(gone);
  // One minute ahead of the clock, so the copy is newer than the start of the run however slowly
  // the test gets there.
  const QString fresh = stage("fresh", QDateTime::currentMSecsSinceEpoch() + 60000);
  journal("a", SyncStagedRef::listToJson({{.snapshotId = "referenced"}, {.snapshotId = ""}}));
  journal("b", "not json");
  // Valid JSON that names the orphan, but as a bare object and not a list, so it protects nothing.
  journal("c", R"({"snapshotId":"orphan"})");
  tk::test::CapturedLog log;
  run(SyncStagingCleanupService::cleanupOrphanedResourcesOnStartupAsync());
  EXPECT_EQ(stagedRows(), (QStringList{"fresh", "referenced"}));
  EXPECT_TRUE(QFile::exists(referenced));
  EXPECT_TRUE(QFile::exists(fresh)) << "a copy staged during the run may still be waiting for its entry";
  EXPECT_FALSE(QFile::exists(orphan));
  const QStringList lines = log.lines.filter("[SyncStartupCleanupOrphan]");
  // One line for orphan and one for gone. The refCount of 5 stored in the row does not keep a
  // copy; the journal's references decide.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.join('\n').contains(
      QStringLiteral("[SyncStartupCleanupOrphan] snapshotId=orphan, studySetId=set-1, stagedPath=%1, refCount=5").arg(orphan)));
}

TEST_F(SyncStagingCleanupTest, AFileThatCannotBeDeletedStopsTheRunQuietly) {
  // The prefixes a- and b- put the stuck copy ahead of the later one in name order. Both rows must
  // remain, the stuck one because its removal failed and the later one because the run ended.
  const QString stuck = stage("a-stuck");
  QFile::remove(stuck);
  QDir().mkpath(stuck + "/inside");  // a folder the file removal cannot take
  stage("b-later");
  run(SyncStagingCleanupService::cleanupOrphanedResourcesOnStartupAsync());
  EXPECT_EQ(stagedRows().size(), 2) << "nothing after the failure was touched";
}

}  // namespace
