#include "services/document_delete_cleanup_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "support/run_task.h"
#include "support/temporary_data_directory.h"

namespace {

using tk::test::run;

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Backups made by an earlier run: a fresh folder can carry the very
// millisecond the clean-up starts in, and this run's backups are kept.
void backdate(const QString& path) {
  std::filesystem::last_write_time(path.toStdString(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

class DocumentDeleteCleanupTest : public ::testing::Test {
 protected:
  QString studySets() const { return dataDir.path() + "/study_sets"; }
  tk::test::TemporaryDataDirectory dataDir;
};

TEST_F(DocumentDeleteCleanupTest, WithoutAStudySetsFolderNothingHappens) {
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_FALSE(QFileInfo::exists(studySets()));
}

TEST_F(DocumentDeleteCleanupTest, StaleBackupsGoAndOtherEntriesStay) {
  touch(studySets() + "/a/.undo/document_delete/1/doc.pdf");
  touch(studySets() + "/b/.undo/document_delete/2/doc.pdf");
  touch(studySets() + "/b/.undo/other/keep.txt");
  backdate(studySets() + "/a/.undo/document_delete/1");
  backdate(studySets() + "/b/.undo/document_delete/2");
  touch(studySets() + "/plain-file");
  QTemporaryDir outside;
  touch(outside.filePath("precious/doc.pdf"));
  QDir().mkpath(studySets() + "/c/.undo");
  std::filesystem::create_directory_symlink(outside.filePath("precious").toStdString(),
                                            (studySets() + "/c/.undo/document_delete").toStdString());
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_FALSE(QFileInfo::exists(studySets() + "/a/.undo"));
  EXPECT_TRUE(QFileInfo::exists(studySets() + "/a"));
  EXPECT_FALSE(QFileInfo::exists(studySets() + "/b/.undo/document_delete"));
  EXPECT_TRUE(QFileInfo::exists(studySets() + "/b/.undo/other/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(studySets() + "/plain-file"));
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("precious/doc.pdf")));
}

TEST_F(DocumentDeleteCleanupTest, BackupsOfThisRunAreKept) {
  touch(studySets() + "/a/.undo/document_delete/new/doc.pdf");
  DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(studySets() + "/a",
                                                              QDateTime::currentDateTime().addSecs(-60));
  EXPECT_TRUE(QFileInfo::exists(studySets() + "/a/.undo/document_delete/new/doc.pdf"));
}

}  // namespace
