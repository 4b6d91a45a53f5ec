/*
 * Builds study set folders with leftover undo backups and checks what the clean-up at start-up
 * does with them. A backup goes only if it is older than the run, and the rows in the database
 * then decide whether its files are put back first. The journal written with a backup names its
 * study set, its document and the places of its files, which links the folders to the rows. Tests
 * lay out files, journals and rows, make the backups look old, run the clean-up and look at the
 * disk.
 */
#include "services/document_delete_cleanup_service.h"

#include "app/pages/command/study_set_rows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "support/run_task.h"
#include "support/temporary_data_directory.h"

namespace {

using tk::test::run;

// Creates the missing parent folders and an empty file. A failed ASSERT leaves only this helper,
// so the calling test would carry on.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The list holds places relative to the study set's folder, and pathFor decides where the journal
// lies for the given backup.
void writeJournal(const QString& backupFolder, const QString& studySetId, const QString& filePathName,
                  const QStringList& files) {
  tk::test::writeFile(DocumentDeleteBackupJournal::pathFor(backupFolder),
                      tk::json::dump(DocumentDeleteBackupJournal{studySetId, filePathName, files}.toMap()).toUtf8());
}

// Backups made by an earlier run: a fresh folder can carry the very
// millisecond the clean-up starts in, and this run's backups are kept.
void backdate(const QString& path) {
  // The path must already exist, or this throws. Call it after the last write to the path, because
  // writing would make the time new again.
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
  // The clean-up must not create the folder it looks for.
  EXPECT_FALSE(QFileInfo::exists(studySets()));
}

TEST_F(DocumentDeleteCleanupTest, StaleBackupsGoAndOtherEntriesStay) {
  // Set a has nothing but the stale backup, so its whole .undo folder goes. In set b another entry
  // lies next to the backups, so there .undo has to stay.
  touch(studySets() + "/a/.undo/document_delete/1/doc.pdf");
  touch(studySets() + "/b/.undo/document_delete/2/doc.pdf");
  touch(studySets() + "/b/.undo/other/keep.txt");
  backdate(studySets() + "/a/.undo/document_delete/1");
  backdate(studySets() + "/b/.undo/document_delete/2");
  touch(studySets() + "/plain-file");
  QTemporaryDir outside;
  touch(outside.filePath("precious/doc.pdf"));
  QDir().mkpath(studySets() + "/c/.undo");
  // Here the backup folder is a link to a place outside the data folder. The clean-up must not
  // delete the file behind it.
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
  // The limit is a minute ago, so the folder just made counts as newer and is left alone.
  DocumentDeleteCleanupService::_cleanupStudySetUndoDirectory(studySets() + "/a",
                                                              QDateTime::currentDateTime().addSecs(-60), {});
  EXPECT_TRUE(QFileInfo::exists(studySets() + "/a/.undo/document_delete/new/doc.pdf"));
}

// A kill between the rows and the files of a deletion or a restore leaves
// the files in the backup while the document row is there.
TEST_F(DocumentDeleteCleanupTest, ABackupWhoseDocumentRowExistsGivesItsFilesBack) {
  const QString set = studySets() + "/set";
  tk::test::insertRow("StudyDocuments", {{"studysetId", "set"}, {"filePathName", "book.pdf"}, {"position", ""}});
  // Both backups hold the same two places, but only book.pdf has a row. So the files of "kept" are
  // put back and those of "gone" are dropped. As the picture's content is the id, reading "kept"
  // at the end proves which backup it came from, whichever was handled first.
  for (const char* id : {"kept", "gone"}) {
    const QString backup = set + "/.undo/document_delete/" + id;
    tk::test::writeFile(backup + "/book.pdf", "book");
    tk::test::writeFile(backup + "/pictures/a.png", id);
    writeJournal(backup, "set", id == QString("kept") ? "book.pdf" : "deleted.pdf", {"book.pdf", "pictures/a.png"});
    backdate(DocumentDeleteBackupJournal::pathFor(backup));
  }
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_EQ(tk::test::readFile(set + "/book.pdf"), "book");
  EXPECT_EQ(tk::test::readFile(set + "/pictures/a.png"), "kept");
  EXPECT_FALSE(QFileInfo::exists(set + "/.undo"));
}

TEST_F(DocumentDeleteCleanupTest, ABackupWhosePlaceIsTakenStaysWhileItsRowExists) {
  const QString set = studySets() + "/set";
  const QString backup = set + "/.undo/document_delete/1";
  tk::test::insertRow("StudyDocuments", {{"studysetId", "set"}, {"filePathName", "book.pdf"}, {"position", ""}});
  tk::test::writeFile(backup + "/book.pdf", "old");
  tk::test::writeFile(set + "/book.pdf", "new");
  writeJournal(backup, "set", "book.pdf", {"book.pdf"});
  // Journal and folder are both made old, so age cannot be what saves this backup. It stays
  // because its row exists and the place holds other bytes: neither version may be overwritten or
  // lost.
  backdate(DocumentDeleteBackupJournal::pathFor(backup));
  backdate(backup);
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_EQ(tk::test::readFile(set + "/book.pdf"), "new");
  EXPECT_EQ(tk::test::readFile(backup + "/book.pdf"), "old");
}

// A page edit retires a page PDF as one copy with its journal; its undo
// copies it back and keeps the copy.
class PageBackupCleanupTest : public DocumentDeleteCleanupTest {
 protected:
  QString set() const { return studySets() + "/set"; }
  QString backup(const QString& name) const { return set() + "/.undo/page_resources/" + name + ".pdf"; }
  // Writes the copy and its journal first and sets both times last. Here the backup is a single
  // file, and its journal lies beside it under the same name with .json added.
  void retired(const QString& name, const QByteArray& bytes, const QString& place) {
    tk::test::writeFile(backup(name), bytes);
    writeJournal(backup(name), "set", "book.pdf", {place});
    backdate(backup(name));
    backdate(DocumentDeleteBackupJournal::pathFor(backup(name)));
  }
  void pageRow(const char* id, const char* picturePath) {
    tk::test::insertRow("ExPages", {{"id", id}, {"studySetId", "set"}, {"filePathName", "book.pdf"}, {"type", 2},
                                    {"picturePath", picturePath}});
  }
};

// Four old copies, four outcomes. The first has a row but no file, so it is put back. The second
// finds the same bytes in place and is not needed. The third finds newer bytes, so the file stays
// and the copy is kept. The fourth has no row, so it goes without being put back.
TEST_F(PageBackupCleanupTest, AStaleBackupGoesOnceNoRowNeedsItAndPutsBackTheFileOfARow) {
  pageRow("missing", "pages/missing.pdf");
  pageRow("restored", "pages/restored.pdf");
  pageRow("changed", "pages/changed.pdf");
  tk::test::writeFile(set() + "/pages/restored.pdf", "restored");
  tk::test::writeFile(set() + "/pages/changed.pdf", "newer");
  retired("1", "missing", "pages/missing.pdf");
  retired("2", "restored", "pages/restored.pdf");
  retired("3", "older", "pages/changed.pdf");
  retired("4", "deleted", "pages/deleted.pdf");
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_EQ(tk::test::readFile(set() + "/pages/missing.pdf"), "missing");
  EXPECT_EQ(tk::test::readFile(set() + "/pages/restored.pdf"), "restored");
  EXPECT_EQ(tk::test::readFile(set() + "/pages/changed.pdf"), "newer");
  EXPECT_FALSE(QFileInfo::exists(set() + "/pages/deleted.pdf"));
  EXPECT_EQ(QDir(set() + "/.undo/page_resources").entryList(QDir::Files),
            QStringList({"3.pdf", "3.pdf.json"}))
      << "only the copy whose row's place holds other bytes";
}

TEST_F(PageBackupCleanupTest, ABackupWithoutAJournalGoesOnlyWhileEveryRowHasItsFile) {
  pageRow("page", "pages/page.pdf");
  // Without a journal nothing tells which place the copy belongs to, so it is kept as long as the
  // file of a row is missing.
  const QString old = set() + "/.undo/page_resources/old.pdf";
  tk::test::writeFile(old, "old");
  backdate(old);
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  EXPECT_TRUE(QFileInfo::exists(old)) << "it may be the only copy of pages/page.pdf";
  tk::test::writeFile(set() + "/pages/page.pdf", "page");
  run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
  // Now the row has its file, so the second run removes the copy and the emptied .undo folder with
  // it.
  EXPECT_FALSE(QFileInfo::exists(set() + "/.undo"));
}

}  // namespace
