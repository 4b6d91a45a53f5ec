/*
 * Checks which downloaded files of a study set the cleanup deletes and which survive it. A test
 * writes files into the set's folder, records their stored paths with the service, runs
 * cleanupAsync and then looks at the disk. The fixture inserts the StudySets row beforehand,
 * because a set without its row is not cleaned. An apply in progress postpones the deletion but
 * does not lose the recorded candidates.
 */
#include "services/downloaded_page_resource_cleanup_service.h"

#include "app/pages/command/study_set_rows.h"
#include "support/temporary_data_directory.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using tk::test::insertRow;
using tk::test::run;
using Service = DownloadedPageResourceCleanupService;

class DownloadedPageResourceCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = run(AppPaths::studySetDirectoryAsync(setId));
    // The row is a precondition for deletion, and its coverPath is the one thing that keeps
    // cover.png alive in the test below.
    insertRow("StudySets", {{"id", setId.toStdString()}, {"name", "set"}, {"coverPath", "cover.png"}});
  }
  QString file(const QString& stored) {
    const QString path = QDir(folder).filePath(stored);
    tk::test::writeFile(path, "bytes");
    return path;
  }
  // Uses the full path as blobId as well as localPath, so two different paths give two distinct
  // rows.
  void cacheBlobOf(const QString& path) {
    insertRow("SyncBlobCache", {{"blobId", path.toStdString()},
                                {"studySetId", setId.toStdString()},
                                {"sha256", "x"},
                                {"localPath", path.toStdString()},
                                {"downloadStatus", "uploaded"},
                                {"updatedAt", 1}});
  }
  std::size_t cachedBlobs() { return tk::test::queryRows("SELECT blobId FROM SyncBlobCache").size(); }

  tk::test::TemporaryDataDirectory data;
  // The service remembers candidates per study set for the whole run.
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString folder;
};

TEST_F(DownloadedPageResourceCleanupTest, AnApplyOfTheSetHoldsTheCleanUpOff) {
  const QString unused = file("pictures/unused.png");
  Service::recordImageResources(setId, {"pictures/unused.png"});
  // Applies are counted, not flagged: two begins and one end leave one apply open, so the first
  // cleanup must not delete. The second end closes it, and the next cleanup deletes the file
  // without its being recorded again.
  Service::beginApply(setId);
  Service::beginApply(setId);
  Service::endApply(setId);
  run(Service::cleanupAsync(setId, {}));
  EXPECT_TRUE(QFile::exists(unused));
  Service::endApply(setId);
  run(Service::cleanupAsync(setId, {}));
  EXPECT_FALSE(QFile::exists(unused));
}

TEST_F(DownloadedPageResourceCleanupTest, OnlyUnreferencedUnprotectedFilesInsideTheFolderGo) {
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("outside.png");
  tk::test::writeFile(outside, "bytes");
  // Each survivor has its own reason: a TextOrPictureInfos row, the set's cover, the protected
  // list passed to cleanupAsync, a place outside the folder, a page resource that is no PDF, and a
  // PDF one folder too deep.
  const QStringList kept = {file("pictures/used.png"), file("cover.png"),
                            file("pictures/undo.png"), outside,
                            file("pages/picture.png"), file("resources/ex_page_picture/sub/nested.pdf")};
  // LOUD.PDF is never recorded, so it goes only if the cleanup looks into
  // resources/ex_page_picture itself and ignores the case of the extension.
  const QStringList deleted = {file("pictures/unused.png"), file("pages/unused.pdf"),
                               file("resources/ex_page_picture/LOUD.PDF")};
  insertRow("TextOrPictureInfos",
            {{"id", "object"}, {"studySetId", setId.toStdString()}, {"type", 1}, {"data", "pictures/used.png"}});
  // The missing file and the empty string are there to show that neither stops the cleanup of the
  // others.
  Service::recordImageResources(setId, {"pictures/used.png", "cover.png", "pictures/undo.png", outside,
                                        "pictures/unused.png", "pictures/missing.png", ""});
  Service::recordPageResources(setId, {"pages/picture.png", "pages/unused.pdf"});
  const QString missing = QDir(folder).filePath("pictures/missing.png");
  cacheBlobOf(missing);
  cacheBlobOf(kept.front());

  run(Service::cleanupAsync(setId, {QDir(folder).filePath("pictures/undo.png")}));
  for (const QString& path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  for (const QString& path : deleted) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  // Two rows were cached, one for the missing picture and one for pictures/used.png, so exactly
  // one must be dropped.
  EXPECT_EQ(cachedBlobs(), 1u);
}

TEST_F(DownloadedPageResourceCleanupTest, ASetWithoutItsRowIsLeftAlone) {
  // This set has a folder, a file and a recorded candidate; the StudySets row is all it lacks.
  const QString otherSet = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString path = QDir(run(AppPaths::studySetDirectoryAsync(otherSet))).filePath("pictures/a.png");
  tk::test::writeFile(path, "bytes");
  Service::recordImageResources(otherSet, {"pictures/a.png"});
  run(Service::cleanupAsync(otherSet, {}));
  EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
