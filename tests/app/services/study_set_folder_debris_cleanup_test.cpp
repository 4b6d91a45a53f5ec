/*
 * Checks the start-up clean-up of the study_sets folder, which deals with what an interrupted run
 * left there: unfinished copies and page files that no row names. An unfinished copy is moved into
 * place if its set row exists and removed if not. In a set's own folder a page file goes only if
 * it is old enough, unnamed and unprotected. Each test lays out rows and files in a fresh data
 * directory, runs the clean-up and compares what is left, with most cases showing what must not be
 * deleted.
 */
#include "services/study_set_folder_debris_cleanup.h"

#include "app/pages/command/registered_fake.h"
#include "app/pages/command/study_set_rows.h"
#include "services/unfinished_study_set_copy.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using tk::test::readFile;
using tk::test::run;
using tk::test::writeFile;

// These have the form of real ids, which the clean-up requires of folder and page file names;
// others it leaves alone.
constexpr auto kSet = "0b5d9c1e-3f2a-4d6b-8e7c-9a1b2c3d4e5f";
constexpr auto kCopy = "6e7f8a9b-0c1d-4e2f-a3b4-c5d6e7f8a9b0";
constexpr auto kAddedPage = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
constexpr auto kOtherAddedPage = "2b3c4d5e-6f7a-4b8c-9d0e-1f2a3b4c5d6e";

// What an earlier run wrote: files this run writes are its own.
void backdate(const QString& path) {
  // An hour is far more than a test takes, so the file clearly predates the clean-up whatever the
  // file system's time resolution.
  std::filesystem::last_write_time(path.toStdString(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Sorted, so expected lists have to be written in the same order.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

class StudySetFolderDebrisCleanupTest : public ::testing::Test {
 protected:
  QString studySets() const { return data.path() + "/study_sets"; }
  QString setFolder(const QString& id = kSet) const { return studySets() + "/" + id; }
  // The folder a copy uses until its rows are committed, as opposed to setFolder(kCopy), its final
  // place.
  QString copyFolder() const { return UnfinishedStudySetCopy::pathFor(setFolder(kCopy)); }

  void studySetRow(const QString& id) {
    tk::test::insertRow("StudySets", {{"id", id.toStdString()}, {"name", "set"}, {"dir", setFolder(id).toStdString()}});
  }
  // The picturePath is what saves a file from removal; it may be relative to the set's folder or
  // absolute.
  void pageRow(const char* id, const QString& picturePath) {
    tk::test::insertRow("ExPages", {{"id", id},
                                    {"studySetId", kSet},
                                    {"filePathName", "book.pdf"},
                                    {"type", 2},
                                    {"picturePath", picturePath.toStdString()}});
  }
  // A file of the set written by an earlier run.
  void earlierFile(const QString& relativePath) {
    writeFile(setFolder() + "/" + relativePath, relativePath.toUtf8());
    backdate(setFolder() + "/" + relativePath);
  }
  // The callback gives, for a set id, the paths that must stay although no row names them. Without
  // one, nothing is protected in this way.
  void cleanUp(StudySetFolderDebrisCleanup::ProtectedPaths protectedPaths = {}) {
    run(StudySetFolderDebrisCleanup::cleanupOnStartupAsync(std::move(protectedPaths)));
  }

  tk::test::TemporaryDataDirectory data;
};

TEST_F(StudySetFolderDebrisCleanupTest, WithoutAStudySetsFolderNothingHappens) {
  cleanUp();
  // The clean-up must not create the folder just by looking into it.
  EXPECT_FALSE(QFileInfo::exists(studySets()));
}

TEST_F(StudySetFolderDebrisCleanupTest, ACopyWithoutItsSetRowIsRemoved) {
  writeFile(copyFolder() + "/book.pdf", "book");
  cleanUp();
  EXPECT_FALSE(QFileInfo::exists(copyFolder()));
  // Without a row the copy was never committed, so it must not be moved into place either.
  EXPECT_FALSE(QFileInfo::exists(setFolder(kCopy)));
}

TEST_F(StudySetFolderDebrisCleanupTest, ACopyWhoseRowsCommittedIsPutInPlace) {
  // The set row is the sign that the commit went through, so now the folder is wanted.
  studySetRow(kCopy);
  writeFile(copyFolder() + "/book.pdf", "book");
  writeFile(copyFolder() + "/pages/p.pdf", "page");
  cleanUp();
  EXPECT_FALSE(QFileInfo::exists(copyFolder()));
  EXPECT_EQ(filesBelow(setFolder(kCopy)), QStringList({"book.pdf", "pages/p.pdf"}));
  EXPECT_EQ(readFile(setFolder(kCopy) + "/pages/p.pdf"), "page");
}

// The library makes the folder of every set it lists, and the set may
// have been edited before the clean-up came to it.
TEST_F(StudySetFolderDebrisCleanupTest, ACommittedCopyFillsInAFolderMadeMeanwhileKeepingWhatIsThere) {
  studySetRow(kCopy);
  writeFile(copyFolder() + "/book.pdf", "book");
  writeFile(copyFolder() + "/pages/p.pdf", "copied");
  writeFile(copyFolder() + "/pages/q.pdf", "q");
  // The same path exists in both folders with different content. The file already in place wins,
  // while book.pdf and q.pdf are still filled in from the copy.
  writeFile(setFolder(kCopy) + "/pages/p.pdf", "edited");
  cleanUp();
  EXPECT_FALSE(QFileInfo::exists(copyFolder()));
  EXPECT_EQ(filesBelow(setFolder(kCopy)), QStringList({"book.pdf", "pages/p.pdf", "pages/q.pdf"}));
  EXPECT_EQ(readFile(setFolder(kCopy) + "/pages/p.pdf"), "edited");
}

TEST_F(StudySetFolderDebrisCleanupTest, ACopyThisProcessIsMakingStays) {
  writeFile(copyFolder() + "/book.pdf", "book");
  {
    // While the hold lives, the folder belongs to a copy in progress. It has no set row yet, so
    // without the hold it would look like debris.
    const UnfinishedStudySetCopy::Hold hold(kCopy);
    cleanUp();
    EXPECT_TRUE(QFileInfo::exists(copyFolder() + "/book.pdf"));
  }
  // The hold ended with the block, and the same folder is now removed.
  cleanUp();
  EXPECT_FALSE(QFileInfo::exists(copyFolder()));
}

TEST_F(StudySetFolderDebrisCleanupTest, FoldersNotNamedAsACopyAreLeftAlone) {
  // Each name misses in one way: text after the suffix, a front part that is no id, and an id with
  // another ending.
  for (const QString name : {QString(kCopy) + ".duplicating-not", QString("not-an-id.duplicating"),
                             QString(kCopy) + "_1700000000000"}) {
    writeFile(studySets() + "/" + name + "/book.pdf", "book");
  }
  cleanUp();
  EXPECT_EQ(QDir(studySets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(StudySetFolderDebrisCleanupTest, PageFilesNoRowNamesGoAndEveryOtherFileStays) {
  studySetRow(kSet);
  const QString named = QString(kAddedPage) + ".pdf";
  const QString orphan = QString(kOtherAddedPage) + ".jpg";
  pageRow("added", named);
  pageRow("synced", "resources/ex_page_picture/kept.pdf");
  // Two of these go: the orphan .jpg named by an id at the top, and gone.pdf in the page picture
  // folder. The .png with the same id stays, as do the names that are no id and the files in other
  // folders, although no row names them.
  for (const QString& file : {named, orphan, QString(kOtherAddedPage) + ".png", QString("notes.pdf"),
                              QString("pages/unnamed.pdf"), QString("resources/ex_page_picture/kept.pdf"),
                              QString("resources/ex_page_picture/gone.pdf"),
                              QString("resources/draw_object_picture/unnamed.jpg")}) {
    earlierFile(file);
  }
  cleanUp();
  EXPECT_EQ(filesBelow(setFolder()),
            QStringList({QString(kAddedPage) + ".pdf", QString(kOtherAddedPage) + ".png", "notes.pdf",
                         "pages/unnamed.pdf", "resources/draw_object_picture/unnamed.jpg",
                         "resources/ex_page_picture/kept.pdf"}));
}

TEST_F(StudySetFolderDebrisCleanupTest, PageFilesThisRunNeedsStay) {
  studySetRow(kSet);
  // Three files with a reason each: one is named by a row, one is new, and one is protected by the
  // caller.
  const QString relocated = QString(kAddedPage) + ".pdf";
  const QString fresh = QString(kOtherAddedPage) + ".pdf";
  const QString undoable = "resources/ex_page_picture/undoable.pdf";
  // Written absolute by another copy of the set, on another machine.
  pageRow("relocated", "/elsewhere/data/study_sets/" + QString(kSet) + "/" + relocated);
  earlierFile(relocated);
  earlierFile(undoable);
  // Not backdated, unlike the other two, so its age alone keeps it.
  writeFile(setFolder() + "/" + fresh, "written since the clean-up began");
  // The path is absolute and cleaned, the form in which the clean-up can match it.
  cleanUp([&](const QString& id) {
    return id == kSet ? QSet<QString>{QDir::cleanPath(setFolder() + "/" + undoable)} : QSet<QString>{};
  });
  EXPECT_EQ(filesBelow(setFolder()), QStringList({relocated, fresh, undoable}));
}

TEST_F(StudySetFolderDebrisCleanupTest, TheSetOpenInTheWorkspaceAndFoldersWithoutARowAreLeftAlone) {
  // The same unnamed page file goes into two folders, one whose set has a row and one without.
  const QString orphan = QString(kAddedPage) + ".pdf";
  earlierFile(orphan);
  writeFile(setFolder(kCopy) + "/" + orphan, "no row");
  backdate(setFolder(kCopy) + "/" + orphan);
  studySetRow(kSet);
  {
    RegisteredFake<DocumentController, FakeDocumentController> documents;
    // The clean-up learns from the registered controller which set is open. Once the fake is gone
    // at the end of the block, the same file is removed.
    documents->studySet.id = kSet;
    cleanUp();
    EXPECT_TRUE(QFileInfo::exists(setFolder() + "/" + orphan)) << "its undo steps may need the file";
  }
  cleanUp();
  EXPECT_FALSE(QFileInfo::exists(setFolder() + "/" + orphan));
  // No row for the set means that nothing is known about which files it needs, so its folder stays
  // untouched.
  EXPECT_TRUE(QFileInfo::exists(setFolder(kCopy) + "/" + orphan));
}

TEST_F(StudySetFolderDebrisCleanupTest, LinksAreNeverFollowed) {
  studySetRow(kSet);
  QTemporaryDir outside;
  writeFile(outside.filePath("pages/" + QString(kAddedPage) + ".pdf"), "precious");
  // Backdated, so that its age cannot be the reason why it survives.
  backdate(outside.filePath("pages/" + QString(kAddedPage) + ".pdf"));
  QDir().mkpath(setFolder() + "/resources");
  // Links sit in both places where page files are looked for: this one replaces the whole picture
  // folder, and the next stands at the top under a page file's name.
  std::filesystem::create_directory_symlink(outside.filePath("pages").toStdString(),
                                            (setFolder() + "/resources/ex_page_picture").toStdString());
  std::filesystem::create_symlink(outside.filePath("pages/" + QString(kAddedPage) + ".pdf").toStdString(),
                                  (setFolder() + "/" + kOtherAddedPage + ".pdf").toStdString());
  cleanUp();
  EXPECT_EQ(readFile(outside.filePath("pages/" + QString(kAddedPage) + ".pdf")), "precious");
  // Besides the target, the link itself stays too.
  EXPECT_TRUE(QFileInfo(setFolder() + "/" + kOtherAddedPage + ".pdf").isSymLink());
}

}  // namespace
