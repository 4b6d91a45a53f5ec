/*
 * Runs CommandDeleteDocument against a temporary data directory and a database filled with one
 * study set of two documents, then compares rows and files before and after. SetUp ties the
 * deleted document to cards, links, mind map nodes, review data and pictures, so that a delete has
 * to reach through each of these relations. The tests follow delete, undo, redo and cleanup, with
 * the files waiting in a backup folder under .undo between a delete and its undo. Scripted file
 * operations make moves fail, to show that rows and files change together or not at all.
 */
#include "support/fake_document_controller.h"
#include "pages/command/command_delete_document.h"
#include "registered_fake.h"
#include "study_set_rows.h"
#include "support/recording_sync_change_sink.h"
#include "support/scripted_file_operations.h"
#include "support/temporary_data_directory.h"
#include "base/app_paths.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using tk::test::insertRow;
using tk::test::run;

// The rows, the fake controller and the folder on disk have to agree on this id.
constexpr auto kDocumentDeleteSet = "6f1b7a0e-2c3d-4e5f-8a9b-0c1d2e3f4a5b";

using tk::test::expectSameRows;
using tk::test::storedRows;

class DocumentDeleteTest : public ::testing::Test {
 protected:
  // The ids go into the fake controller first, as its visual info is stored as a row further down.
  // Files are written after the rows, and the document is read back last, so the command starts
  // from the stored row.
  void SetUp() override {
    documents->studySet.id = kDocumentDeleteSet;
    documents->visualInfo.studySetId = kDocumentDeleteSet;
    documents->visualInfo.openedDocuments = {"book.pdf", "other.pdf"};
    folder = run(AppPaths::studySetDirectoryAsync(kDocumentDeleteSet));
    insertDocument("book.pdf");
    insertDocument("other.pdf");
    // The stored tabs are the ones the workspace shows.
    insertRow("StudyDocumentVisualInfos", documents->visualInfo.toMap());
    onBook("DrawPaths", "s1");
    // The one stroke of the other document, which has to survive the delete.
    insertRow("DrawPaths", {{"id", "s2"}, {"studySetId", kDocumentDeleteSet}, {"filePathName", "other.pdf"}, {"points", "[]"}});
    onBook("BeautifiedHandwritingGlyphs", "g1");
    onBook("Tapes", "t1");
    onBook("DocumentLayers", "l1");
    onBook("StudyDocumentBookmarks", "b1");
    onBook("StudyDocumentOutlines", "o1");
    // Two pictures share the name a.png in different folders, and the third path leaves the study
    // set folder. They check that the backup keeps relative paths and that a file outside the
    // folder is not touched.
    onBook("TextOrPictureInfos", "pic1", {{"type", 1}, {"data", "pictures/a.png"}});
    onBook("TextOrPictureInfos", "pic2", {{"type", 1}, {"data", "other/a.png"}});
    onBook("TextOrPictureInfos", "pic3", {{"type", 1}, {"data", "../outside.png"}});
    onBook("ExPages", "ex1", {{"type", 2}, {"picturePath", "pages/p.pdf"}});
    insertRow("StudyDocumentOutlineViewStates",
              {{"studySetId", kDocumentDeleteSet}, {"filePathName", "book.pdf"}, {"outlineId", "o1"}, {"isCollapsed", 1}});
    insertRow("StudyDocumentOutlineImportStates",
              {{"studySetId", kDocumentDeleteSet}, {"filePathName", "book.pdf"}, {"importedAt", 1}, {"importedCount", 1}});
    // Card c1 has contents in both documents; c2 lives in the other one and
    // is the target of a link of the deleted document.
    insertRow("DocCards",
              {{"id", "c1"}, {"studysetId", kDocumentDeleteSet}, {"linkBy", R"(["h2"])"}, {"contentIds", R"(["cc1","cc2"])"}});
    insertRow("DocCards", {{"id", "c2"}, {"studysetId", kDocumentDeleteSet}, {"linkBy", R"(["h1"])"}, {"contentIds", R"(["cc3"])"}});
    content("cc1", "c1", "book.pdf", {{"type", 1}, {"extractPicture", "extracts/e.png"}});
    content("cc2", "c1", "other.pdf");
    content("cc3", "c2", "other.pdf", {{"includeHyperLinks", R"(["h1"])"}});
    // Link h1 starts in the deleted document and points at c2, and cc3 contains it. Link h2 starts
    // in the other document but points at c1. Both must go: h1 with its document and h2 with its
    // target card.
    link("h1", "book.pdf", "c2", R"(["cc3"])");
    link("h2", "other.pdf", "c1", "[]");
    insertRow("MindMapNodes", {{"id", "n1"}, {"studySetId", kDocumentDeleteSet}, {"cardId", "c1"}});
    // A child of n1 with no card of its own, so it stays when n1 is removed.
    insertRow("MindMapNodes", {{"id", "n2"}, {"studySetId", kDocumentDeleteSet}, {"parentId", "n1"}});
    // The count matches the single review card r1 and must fall to 0 with it.
    insertRow("ReviewCardGroups", {{"id", "group"}, {"studySetId", kDocumentDeleteSet}, {"cardCount", 1}});
    insertRow("ReviewCards", {{"id", "r1"}, {"studySetId", kDocumentDeleteSet}, {"groupId", "group"}, {"studyCardId", "c1"}});
    insertRow("ReviewRecords", {{"id", "rr1"}, {"reviewCardId", "r1"}});
    insertRow("ReviewDrawPaths", {{"id", "rd1"}, {"studySetId", kDocumentDeleteSet}, {"reviewCardId", "r1"}});
    insertRow("ReviewObjects", {{"id", "ro1"}, {"studySetId", kDocumentDeleteSet}, {"reviewCardId", "r1"}});
    // Each file holds its own relative path as text, so reading it later proves which file came
    // back, even for the two a.png.
    for (const char* file : {"book.pdf", "pictures/a.png", "other/a.png", "extracts/e.png", "pages/p.pdf"}) {
      tk::test::writeFile(inFolder(file), file);
    }
    tk::test::writeFile(inFolder("../outside.png"), "outside");
    document = StudyDocument::fromMap(
        tk::test::queryRows("SELECT * FROM StudyDocuments WHERE filePathName = 'book.pdf'").front());
  }

  void insertDocument(const char* name) {
    insertRow(
        "StudyDocuments",
        {{"studysetId", kDocumentDeleteSet}, {"filePathName", name}, {"aliasName", name}, {"creationTime", 1}, {"position", ""}});
  }
  // The three keys set here override whatever more brings along; more only adds the columns a
  // table needs.
  void onBook(const char* table, const char* id, tk::Json more = tk::Json::object()) {
    more["id"] = id;
    more["studySetId"] = kDocumentDeleteSet;
    more["filePathName"] = "book.pdf";
    insertRow(table, more);
  }
  void content(const char* id, const char* cardId, const char* file, tk::Json more = tk::Json::object()) {
    more.update({{"id", id}, {"cardId", cardId}, {"studysetId", kDocumentDeleteSet}, {"filePathName", file}});
    // Only cc3 brings its own link list; the other contents get an empty JSON array.
    if (!more.contains("includeHyperLinks")) more["includeHyperLinks"] = "[]";
    insertRow("DocCardContents", more);
  }
  void link(const char* id, const char* file, const char* cardId, const char* containers) {
    insertRow("HyperLinks", {{"id", id},
                             {"studysetId", kDocumentDeleteSet},
                             {"filePathName", file},
                             {"pos", "[]"},
                             {"linkCardId", cardId},
                             {"containerCardContents", containers}});
  }
  // cleanPath resolves the "..", so "../outside.png" names a file beside the study set folder.
  QString inFolder(const QString& name) const { return QDir::cleanPath(QDir(folder).filePath(name)); }
  QStringList backupFolders() const {
    return QDir(inFolder(".undo/document_delete")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // Declared first and so destroyed last, after the fakes below.
  tk::test::TemporaryDataDirectory data;
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  tk::test::InstalledFileOperations files;
  QString folder;
  StudyDocument document;
};

TEST_F(DocumentDeleteTest, DeleteUndoRedoCoverEveryTableAndFile) {
  const auto before = storedRows();
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));

  EXPECT_EQ(tk::test::idsIn("DrawPaths"), QStringList{"s2"});
  EXPECT_EQ(tk::test::idsIn("TextOrPictureInfos"), QStringList{});
  EXPECT_EQ(tk::test::idsIn("ExPages"), QStringList{});
  // Card c1 had a content in the deleted document, so it is removed; c2 lives only in the other
  // one and stays.
  EXPECT_EQ(tk::test::idsIn("DocCards"), QStringList{"c2"});
  // The card goes with its content cut from the other document.
  EXPECT_EQ(tk::test::idsIn("DocCardContents"), QStringList{"cc3"});
  EXPECT_EQ(tk::test::idsIn("HyperLinks"), QStringList{});
  // The surviving card and its content lose their mention of h1, which no longer exists.
  EXPECT_EQ(tk::test::valueIn("DocCards", "c2", "linkBy"), "[]");
  EXPECT_EQ(tk::test::valueIn("DocCardContents", "cc3", "includeHyperLinks"), "[]");
  EXPECT_EQ(tk::test::idsIn("MindMapNodes"), QStringList{"n2"});
  // The child keeps the id of its removed parent, so restoring n1 is enough to join them again.
  EXPECT_EQ(tk::test::valueIn("MindMapNodes", "n2", "parentId"), "n1");
  // The four lists are joined, so the result is empty only if each of them is.
  EXPECT_EQ(tk::test::idsIn("ReviewCards") + tk::test::idsIn("ReviewRecords") + tk::test::idsIn("ReviewDrawPaths") +
                tk::test::idsIn("ReviewObjects"),
            QStringList{});
  EXPECT_EQ(tk::test::valueIn("ReviewCardGroups", "group", "cardCount"), 0);
  EXPECT_EQ(tk::test::queryRows("SELECT * FROM StudyDocuments WHERE filePathName = 'book.pdf'").size(), 0u);
  EXPECT_EQ(tk::test::queryRows("SELECT * FROM StudyDocumentOutlineViewStates").size(), 0u);
  EXPECT_EQ(tk::test::queryRows("SELECT * FROM StudyDocumentOutlineImportStates").size(), 0u);
  // The deleted document's tab is closed in the stored row, the other one stays open.
  EXPECT_EQ(tk::test::queryRows("SELECT openedDocuments FROM StudyDocumentVisualInfos").front()["openedDocuments"],
            R"(["other.pdf"])");

  ASSERT_EQ(backupFolders().size(), 1);
  const QString backup = inFolder(".undo/document_delete/" + backupFolders().front());
  for (const char* file : {"book.pdf", "pictures/a.png", "other/a.png", "extracts/e.png", "pages/p.pdf"}) {
    EXPECT_FALSE(QFile::exists(inFolder(file))) << file;
    // Kept under its path inside the folder: the two a.png never meet.
    EXPECT_EQ(tk::test::readFile(QDir(backup).filePath(file)), file) << file;
  }
  EXPECT_EQ(tk::test::readFile(inFolder("../outside.png")), "outside");

  ASSERT_TRUE(run(command.undoAsync()));
  auto restored = storedRows();
  // The undo must bring back the edited rows as well as the deleted ones: link lists, card count
  // and open tabs.
  expectSameRows(restored, before);
  for (const char* file : {"book.pdf", "pictures/a.png", "other/a.png", "extracts/e.png", "pages/p.pdf"}) {
    EXPECT_EQ(tk::test::readFile(inFolder(file)), file) << file;
  }

  ASSERT_TRUE(run(command.excuteAsync()));
  // Running again after an undo must not leave a second backup folder beside the first.
  EXPECT_EQ(backupFolders().size(), 1);
  EXPECT_EQ(tk::test::idsIn("DocCardContents"), QStringList{"cc3"});
  ASSERT_TRUE(run(command.undoAsync()));
  expectSameRows(storedRows(), before);

  // The files are back in place by now, so cleanup only has to remove the backup folder.
  run(command.cleanupAsync());
  EXPECT_TRUE(backupFolders().isEmpty());
}

TEST_F(DocumentDeleteTest, JournalGetsTheReducedRowsThenTheTombstonesInOrder) {
  tk::test::ScopedRecordingSink sink;
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  QStringList entries;
  // Neighbouring repeats are folded into one entry, so the list shows the order of kinds and not
  // the number of rows: the three deleted pictures make a single "delete TextOrPictureInfo".
  for (const auto& change : sink.changes()) {
    const QString entry = change.operation + " " + change.objectType;
    if (entries.isEmpty() || entries.back() != entry) entries << entry;
  }
  // Surviving rows come first in their reduced form, then the removals. Review records, strokes
  // and objects go before their review card, and contents before their card.
  const QStringList expected = {"upsert DocCardContent",
                                "upsert DocCard",
                                "upsert MindMapNode",
                                "upsert ReviewCardGroup",
                                "delete StudyDocument",
                                "delete ReviewRecord",
                                "delete ReviewDrawPath",
                                "delete ReviewObject",
                                "delete ReviewCard",
                                "delete HyperLink",
                                "delete DocCardContent",
                                "delete DocCard",
                                "delete MindMapNode",
                                "delete DrawPath",
                                "delete BeautifiedHandwritingGlyph",
                                "delete TextOrPictureInfo",
                                "delete Tape",
                                "delete DocumentLayer",
                                "delete ExPage",
                                "delete StudyDocumentBookmark",
                                "delete StudyDocumentOutline"};
  EXPECT_EQ(entries, expected);
  // The first change is a content row that has already lost its link, so the journal carries the
  // new state and not the old one.
  EXPECT_EQ(sink.changes().front().rowMap["includeHyperLinks"], "[]");
}

TEST_F(DocumentDeleteTest, AMissingVisualInfoRowIsCreatedInsteadOfFailing) {
  // With no stored row to edit, the tabs have to come from the controller's visual info, which
  // still lists both documents; taking out book.pdf leaves other.pdf.
  run(tk::test::database()->execute("DELETE FROM StudyDocumentVisualInfos"));
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  const auto rows = tk::test::queryRows("SELECT studySetId, openedDocuments FROM StudyDocumentVisualInfos");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()["openedDocuments"], R"(["other.pdf"])");
}

TEST_F(DocumentDeleteTest, RestoreIsRefusedWhileAFileIsBackInItsPlace) {
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  const auto deleted = storedRows();
  // One occupied place is enough to refuse the whole undo: the new file is not overwritten, the
  // rows stay deleted and book.pdf does not come back alone.
  tk::test::writeFile(inFolder("pictures/a.png"), "new");
  EXPECT_FALSE(run(command.undoAsync()));
  expectSameRows(storedRows(), deleted);
  EXPECT_EQ(tk::test::readFile(inFolder("pictures/a.png")), "new");
  EXPECT_FALSE(QFile::exists(inFolder("book.pdf")));
}

TEST_F(DocumentDeleteTest, AFileHeldForAMomentIsMovedOnALaterAttempt) {
  // Two renames are scripted to fail with EBUSY before they work. The recorded waits are compared
  // exactly, so a change to the retry timing has to be made here as well.
  files->renameFailures = {EBUSY, EBUSY};
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_FALSE(QFile::exists(inFolder("book.pdf")));
  EXPECT_EQ(files->waits, (std::vector<qint64>{0, 80, 80, 160}));
}

TEST_F(DocumentDeleteTest, AFileThatCannotMoveLeavesRowsAndFilesAsTheyWere) {
  const auto before = storedRows();
  // The document's own file moves first; the picture is denied.
  files->deniedSource = inFolder("pictures/a.png");
  CommandDeleteDocument command(document);
  EXPECT_FALSE(run(command.excuteAsync()));
  expectSameRows(storedRows(), before);
  for (const char* file : {"book.pdf", "pictures/a.png", "extracts/e.png"}) {
    EXPECT_EQ(tk::test::readFile(inFolder(file)), file) << file;
  }
  // The delete had already begun, so the open workspace is loaded again to match the restored
  // rows.
  EXPECT_TRUE(documents->calls.contains("reload"));
}

TEST_F(DocumentDeleteTest, ARestoreWhoseFileCannotComeBackTakesItsRowsAwayAgain) {
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  const auto deleted = storedRows();
  const QString backup = inFolder(".undo/document_delete/" + backupFolders().front());
  // The denial names the file in its backup place, since an undo moves files the other way.
  files->deniedSource = QDir(backup).filePath("pictures/a.png");
  EXPECT_FALSE(run(command.undoAsync()));
  // The failed undo must end exactly where it began: rows gone, files in the backup and none of
  // them in the folder.
  expectSameRows(storedRows(), deleted);
  for (const char* file : {"book.pdf", "pictures/a.png", "extracts/e.png"}) {
    EXPECT_FALSE(QFile::exists(inFolder(file))) << file;
    EXPECT_EQ(tk::test::readFile(QDir(backup).filePath(file)), file) << file;
  }
  files->deniedSource.clear();
  // The same command can be tried again, which works only because the failed attempt kept the
  // backup whole.
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(tk::test::readFile(inFolder("pictures/a.png")), "pictures/a.png");
}

// The command drops its backup; a document row that is back by then keeps
// its files.
TEST_F(DocumentDeleteTest, DroppingTheBackupOfADocumentWhoseRowIsBackPutsItsFilesBack) {
  CommandDeleteDocument command(document);
  ASSERT_TRUE(run(command.excuteAsync()));
  // Only the document row returns here, without an undo. That is enough for cleanup to move the
  // files back, pictures and pages included, instead of deleting them with the backup.
  insertDocument("book.pdf");
  run(command.cleanupAsync());
  EXPECT_TRUE(backupFolders().isEmpty());
  for (const char* file : {"book.pdf", "pictures/a.png", "other/a.png", "extracts/e.png", "pages/p.pdf"}) {
    EXPECT_EQ(tk::test::readFile(inFolder(file)), file) << file;
  }
}

}  // namespace
