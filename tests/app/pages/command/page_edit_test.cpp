/*
 * Checks page deletion and insertion at two levels. The plan tests call PageEditPlan alone: it
 * takes the old page order and a one-based position, refuses bad positions and maps old page
 * numbers to new ones. The PageEditTest cases run the commands on stored rows and a folder on
 * disk, then compare rows, files and log lines. A command gets the page order its caller saw, and
 * a different stored order stops it. Cleanup comes after the last undo, since it drops the PDF
 * backup.
 */
#include "support/fake_document_controller.h"
#include "pages/command/command_delete_page.h"
#include "pages/command/command_insert_page.h"
#include "pages/command/page_edit_plan.h"
#include "registered_fake.h"
#include "study_set_rows.h"
#include "support/captured_log.h"
#include "support/recording_sync_change_sink.h"
#include "support/temporary_data_directory.h"
#include "base/app_paths.h"
#include "base/state_error.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using tk::test::idsIn;
using tk::test::insertRow;
using tk::test::run;
using tk::test::valueIn;

constexpr auto kPageEditSet = "0d9c8b7a-6e5f-4a3b-9c2d-1e0f9a8b7c6d";
// Must equal the pageOrder that SetUp stores, or the commands refuse to run. An entry "ex:" plus
// an id names a row of ExPages.
const QStringList kOrder = {"p1", "p2", "ex:ex3"};

struct PlanCase {
  const char* name;
  QStringList order;
  // One-based. With two pages, delete accepts 1 and 2, while insert accepts 1 to 3, where 3
  // appends.
  qint64 pageNumber;
  int inserted;         // 0 for a delete
  const char* refusal;  // empty when the plan stands
};

class PageEditPlanTest : public ::testing::TestWithParam<PlanCase> {};

// Gives an empty page without a picture; a test that needs a PDF page sets type and picturePath
// afterwards.
ExPage insertedPage(const QString& id, qint64 pageNumber) {
  return ExPage{.id = id,
                .studySetId = kPageEditSet,
                .filePathName = "book.pdf",
                .pageNumber = pageNumber,
                .type = ExPageType::empty,
                .picturePath = std::nullopt,
                .map = std::nullopt,
                .width = 10,
                .height = 10,
                .creationTime = QDateTime::fromMSecsSinceEpoch(1)};
}

TEST_P(PageEditPlanTest, RefusesPositionsThatNoLongerExist) {
  const auto& c = GetParam();
  std::vector<ExPage> pages;
  // New pages carry consecutive numbers from the insert position: two pages at 3 are numbered 3
  // and 4.
  for (int k = 0; k < c.inserted; ++k) pages.push_back(insertedPage("n" + QString::number(k), c.pageNumber + k));
  // Kept in a lambda so that the plan is built inside the checks below, where its exception can be
  // caught.
  const auto plan = [&] {
    return c.inserted == 0 ? PageEditPlan::forDelete(c.order, c.pageNumber)
                           : PageEditPlan::forInsert(c.order, c.pageNumber, pages, kPageEditSet, "book.pdf");
  };
  if (QString(c.refusal).isEmpty()) {
    EXPECT_NO_THROW(plan());
  } else {
    // The message is part of the expectation, so the exception is caught by hand, and a plan that
    // returns normally counts as a failure.
    try {
      plan();
      ADD_FAILURE() << "no refusal";
    } catch (const StateError& error) {
      EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.refusal));
    }
  }
}

// DeleteTheOnlyPage names a valid position and is still refused, because one page has to remain.
INSTANTIATE_TEST_SUITE_P(Cases, PageEditPlanTest,
                         ::testing::Values(PlanCase{"DeleteTheOnlyPage", {"p1"}, 1, 0, "至少保留一页"},
                                           PlanCase{"DeleteAtZero", {"p1", "p2"}, 0, 0, "页面位置已失效"},
                                           PlanCase{"DeletePastTheEnd", {"p1", "p2"}, 3, 0, "页面位置已失效"},
                                           PlanCase{"DeleteTheLast", {"p1", "p2"}, 2, 0, ""},
                                           PlanCase{"InsertAtZero", {"p1", "p2"}, 0, 1, "页面位置已失效"},
                                           PlanCase{"InsertTwoPastTheEnd", {"p1", "p2"}, 4, 1, "页面位置已失效"},
                                           PlanCase{"AppendOnePastTheEnd", {"p1", "p2"}, 3, 2, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageEditPlanMapTest, MapsEveryOldPageToItsNewPlace) {
  const auto removal = PageEditPlan::forDelete({"a", "b", "c", "d"}, 2);
  EXPECT_EQ(removal.newPageOrder(), (QStringList{"a", "c", "d"}));
  // Removing page 2 of four leaves 1 in place, gives 2 no new place and moves 4 down to 3.
  EXPECT_EQ(removal.mapPage(1), 1);
  EXPECT_EQ(removal.mapPage(2), std::nullopt);
  EXPECT_EQ(removal.mapPage(4), 3);
  const auto insertion =
      PageEditPlan::forInsert({"a", "b"}, 2, {insertedPage("x", 2), insertedPage("y", 3)}, kPageEditSet, "book.pdf");
  EXPECT_EQ(insertion.newPageOrder(), (QStringList{"a", "ex:x", "ex:y", "b"}));
  EXPECT_EQ(insertion.mapPage(1), 1);
  // Two pages enter at position 2, so old page 2 moves to 4.
  EXPECT_EQ(insertion.mapPage(2), 4);
  // The plan is asked about old pages, and there were two; 3 exists in the new order alone.
  EXPECT_FALSE(insertion.knowsPage(3));
}

// A document of three pages, the third an inserted page of another PDF,
// with a card cut from page 2 and everything that hangs on it.
class PageEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents->studySet.id = kPageEditSet;
    folder = run(AppPaths::studySetDirectoryAsync(kPageEditSet));
    // Only p2 has margins: deleting it must empty the map, and an insertion must keep its entry
    // beside the new ones.
    insertRow("StudyDocuments", {{"studysetId", kPageEditSet},
                                 {"filePathName", "book.pdf"},
                                 {"position", ""},
                                 {"pageOrder", R"(["p1","p2","ex:ex3"])"},
                                 {"pageMargins", R"({"p2":{"top":5,"bottom":5}})"}});
    // s1 to s3 lie on the three pages of book.pdf. s4 lies on page 2 of another PDF and must not
    // be renumbered. The last stroke belongs to the canvas of content cc1 and goes when cc1 goes.
    stroke("s1", "book.pdf", 1);
    stroke("s2", "book.pdf", 2);
    stroke("s3", "book.pdf", 3);
    stroke("s4", "other.pdf", 2);
    stroke("canvas", "__card_canvas__cc1.canvas", 1);
    onPage("TextOrPictureInfos", "o3", 3);
    onPage("StudyDocumentBookmarks", "b2", 2);
    onPage("StudyDocumentOutlines", "ol2", 2);
    // ol3 hangs under ol2 but lies on page 3, so deleting page 2 removes the parent and must leave
    // the child without one.
    onPage("StudyDocumentOutlines", "ol3", 3, {{"parentId", "ol2"}});
    onPage("ExPages", "ex3", 3, {{"type", 2}, {"picturePath", "pages/source.pdf"}});
    insertRow("DocCards", {{"id", "c1"}, {"studysetId", kPageEditSet}, {"linkBy", R"(["h2"])"}});
    insertRow("DocCards", {{"id", "c2"}, {"studysetId", kPageEditSet}, {"linkBy", R"(["h1"])"}});
    // c1 owns cc1 on page 2 and cc2 in another PDF; deleting page 2 takes both, since the whole
    // card goes. cc3 of card c2 lies on page 3 and survives.
    content("cc1", "c1", "book.pdf", R"([{"pageNumber":2}])", "[]", "[]");
    content("cc2", "c1", "other.pdf", "[]", "[]", "[]");
    content("cc3", "c2", "book.pdf", "[]", R"([{"pageNumber":3}])", R"(["h2"])");
    // h1 leads to c2 and is contained in cc1 and cc3; h2 leads to c1 and is contained in cc3.
    // Losing c1 therefore deletes h2, and the surviving rows must drop their references: h1 its
    // container cc1, cc3 its link h2.
    link("h1", "c2", R"([{"pageNumber":3}])", R"(["cc1","cc3"])");
    link("h2", "c1", R"([{"pageNumber":1}])", R"(["cc3"])");
    // n1 shows c1 and goes with it. n2 has no card, so it stays and loses its parent.
    insertRow("MindMapNodes", {{"id", "n1"}, {"studySetId", kPageEditSet}, {"cardId", "c1"}});
    insertRow("MindMapNodes", {{"id", "n2"}, {"studySetId", kPageEditSet}, {"parentId", "n1"}});
    // The count matches the two review cards below and must fall to 1 when r1 goes with its card.
    insertRow("ReviewCardGroups", {{"id", "group"}, {"studySetId", kPageEditSet}, {"cardCount", 2}});
    insertRow("ReviewCards", {{"id", "r1"}, {"studySetId", kPageEditSet}, {"groupId", "group"}, {"studyCardId", "c1"}});
    insertRow("ReviewCards", {{"id", "r2"}, {"studySetId", kPageEditSet}, {"groupId", "group"}, {"studyCardId", "c2"}});
    insertRow("ReviewRecords", {{"id", "rr1"}, {"reviewCardId", "r1"}});
    insertRow("ReviewDrawPaths", {{"id", "rd1"}, {"studySetId", kPageEditSet}, {"reviewCardId", "r1"}});
    // The file behind page ex3. Its content lets a test recognise it after it was moved away and
    // back.
    tk::test::writeFile(inFolder("pages/source.pdf"), "pdf");
    // Read back after the insert, so the commands get the document as it is stored.
    document = StudyDocument::fromMap(tk::test::queryRows("SELECT * FROM StudyDocuments").front());
  }

  void stroke(const char* id, const char* file, qint64 page) {
    insertRow("DrawPaths",
              {{"id", id}, {"studySetId", kPageEditSet}, {"filePathName", file}, {"pageNumber", page}, {"points", "[1,2,3]"}});
  }
  void onPage(const char* table, const char* id, qint64 page, tk::Json more = tk::Json::object()) {
    tk::Json row = {{"id", id}, {"studySetId", kPageEditSet}, {"filePathName", "book.pdf"}, {"pageNumber", page}};
    // Merged last, so keys in more win over the defaults: a row given filePathName "other.pdf"
    // loses "book.pdf".
    row.update(more);
    insertRow(table, row);
  }
  void content(const char* id, const char* card, const char* file, const char* text, const char* rect,
               const char* links) {
    // This table, like DocCards, HyperLinks and StudyDocuments, spells the column studysetId; the
    // other tables filled here use studySetId.
    insertRow("DocCardContents", {{"id", id},
                                  {"cardId", card},
                                  {"studysetId", kPageEditSet},
                                  {"filePathName", file},
                                  {"textExtractData", text},
                                  {"rectExtractData", rect},
                                  {"includeHyperLinks", links}});
  }
  // card is where the link leads. containers is a JSON list of the contents that include the link,
  // the reverse of includeHyperLinks.
  void link(const char* id, const char* card, const char* pos, const char* containers) {
    insertRow("HyperLinks", {{"id", id},
                             {"studysetId", kPageEditSet},
                             {"filePathName", "book.pdf"},
                             {"pos", pos},
                             {"linkCardId", card},
                             {"containerCardContents", containers}});
  }
  // The path is cleaned so that it can be compared as text with the entries of
  // protectedResourcePaths.
  QString inFolder(const QString& name) const { return QDir::cleanPath(QDir(folder).filePath(name)); }
  // Counts PDFs alone, so the journal kept beside the backups does not disturb the number.
  QStringList pageBackups() const { return QDir(inFolder(".undo/page_resources")).entryList({"*.pdf"}, QDir::Files); }

  // Declared first, so it is set up before the other members and torn down after them.
  tk::test::TemporaryDataDirectory data;
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  QString folder;
  StudyDocument document;
};

TEST_F(PageEditTest, DeletingAPageRenumbersAndCascadesAndUndoBringsEverythingBack) {
  const auto before = tk::test::storedRows();
  CommandDeletePage command(document, kOrder, 2);
  ASSERT_TRUE(run(command.excuteAsync()));

  EXPECT_EQ(idsIn("DrawPaths"), (QStringList{"s1", "s3", "s4"}));
  EXPECT_EQ(valueIn("DrawPaths", "s3", "pageNumber"), 2);
  // The same page number in another PDF, hence untouched.
  EXPECT_EQ(valueIn("DrawPaths", "s4", "pageNumber"), 2);
  EXPECT_EQ(valueIn("TextOrPictureInfos", "o3", "pageNumber"), 2);
  EXPECT_EQ(valueIn("ExPages", "ex3", "pageNumber"), 2);
  EXPECT_EQ(idsIn("StudyDocumentBookmarks"), QStringList{});
  EXPECT_EQ(idsIn("StudyDocumentOutlines"), QStringList{"ol3"});
  EXPECT_TRUE(valueIn("StudyDocumentOutlines", "ol3", "parentId").is_null());
  EXPECT_EQ(idsIn("DocCards"), QStringList{"c2"});
  EXPECT_EQ(idsIn("DocCardContents"), QStringList{"cc3"});
  EXPECT_EQ(valueIn("DocCardContents", "cc3", "rectExtractData"), R"([{"pageNumber":2}])");
  EXPECT_EQ(valueIn("DocCardContents", "cc3", "includeHyperLinks"), "[]");
  EXPECT_EQ(idsIn("HyperLinks"), QStringList{"h1"});
  EXPECT_EQ(valueIn("HyperLinks", "h1", "pos"), R"([{"pageNumber":2}])");
  EXPECT_EQ(valueIn("HyperLinks", "h1", "containerCardContents"), R"(["cc3"])");
  EXPECT_EQ(idsIn("MindMapNodes"), QStringList{"n2"});
  EXPECT_TRUE(valueIn("MindMapNodes", "n2", "parentId").is_null());
  EXPECT_EQ(idsIn("ReviewCards"), QStringList{"r2"});
  EXPECT_EQ(idsIn("ReviewRecords") + idsIn("ReviewDrawPaths"), QStringList{});
  EXPECT_EQ(valueIn("ReviewCardGroups", "group", "cardCount"), 1);
  const auto document = tk::test::queryRows("SELECT pageOrder, pageMargins FROM StudyDocuments").front();
  EXPECT_EQ(document["pageOrder"], R"(["p1","ex:ex3"])");
  EXPECT_EQ(document["pageMargins"], "{}");

  ASSERT_TRUE(run(command.undoAsync()));
  // Compares the stored rows as a whole, so undo has to restore deleted rows and rewritten values
  // alike.
  tk::test::expectSameRows(tk::test::storedRows(), before);
  // The second round shows that redo works on restored rows and that its result can be undone
  // again.
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(idsIn("DrawPaths"), (QStringList{"s1", "s3", "s4"}));
  ASSERT_TRUE(run(command.undoAsync()));
  tk::test::expectSameRows(tk::test::storedRows(), before);
  run(command.cleanupAsync());
}

TEST_F(PageEditTest, RefusalsChangeNothing) {
  const auto before = tk::test::storedRows();
  tk::test::CapturedLog log;
  // The caller saw two pages and three are stored. Page 1 exists in both orders, yet the command
  // refuses.
  CommandDeletePage stale(document, {"p1", "p2"}, 1);
  EXPECT_FALSE(run(stale.excuteAsync()));
  // The order is right this time, but position 4 lies past the three pages.
  CommandDeletePage outside(document, kOrder, 4);
  EXPECT_FALSE(run(outside.excuteAsync()));
  tk::test::expectSameRows(tk::test::storedRows(), before);
  // Each refusal must log its own message once: first that the page order has changed, then that
  // the position is no longer valid.
  EXPECT_TRUE(log.warnings.filter("文档页序已变化，请重新操作").size() == 1) << log.warnings.join("\n").toStdString();
  EXPECT_TRUE(log.warnings.filter("页面位置已失效").size() == 1);
}

TEST_F(PageEditTest, AReplayOverAChangedPageOrderStops) {
  CommandDeletePage command(document, kOrder, 1);
  ASSERT_TRUE(run(command.excuteAsync()));
  // The delete left ["p2","ex:ex3"]. With another order stored, undo no longer finds the state it
  // would reverse.
  run(tk::test::database()->execute(R"(UPDATE StudyDocuments SET pageOrder = '["x"]')"));
  // Taken after the change, because the refused undo must leave the changed rows as they are.
  const auto changed = tk::test::storedRows();
  EXPECT_FALSE(run(command.undoAsync()));
  tk::test::expectSameRows(tk::test::storedRows(), changed);
}

TEST_F(PageEditTest, InsertingPdfPagesRenumbersLaterRowsAndZeroesTheirMargins) {
  // Has to exist before the command runs in order to collect the changes it reports.
  tk::test::ScopedRecordingSink sink;
  ExPage first = insertedPage("n1", 2);
  first.type = ExPageType::pdf;
  first.picturePath = "pages/imported.pdf";
  CommandInsertPage command(document, kOrder, first, 2, {insertedPage("n2", 3)}, QString("p2"));
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(valueIn("DrawPaths", "s1", "pageNumber"), 1);
  // Two pages enter at position 2, so 2 becomes 4 and 3 becomes 5, while page 1 stays.
  EXPECT_EQ(valueIn("DrawPaths", "s2", "pageNumber"), 4);
  EXPECT_EQ(valueIn("DrawPaths", "s3", "pageNumber"), 5);
  EXPECT_EQ(valueIn("StudyDocumentBookmarks", "b2", "pageNumber"), 4);
  EXPECT_EQ(valueIn("DocCardContents", "cc1", "textExtractData"), R"([{"pageNumber":4}])");
  EXPECT_EQ(valueIn("ExPages", "n2", "pageNumber"), 3);
  const auto row = tk::test::queryRows("SELECT pageOrder, pageMargins FROM StudyDocuments").front();
  EXPECT_EQ(row["pageOrder"], R"(["p1","ex:n1","ex:n2","p2","ex:ex3"])");
  // Both sides are parsed, so the spacing of the stored text does not matter.
  EXPECT_EQ(tk::json::parse(tk::json::toText(row["pageMargins"])),
            tk::json::parse(QStringLiteral(
                R"({"p2":{"top":5,"bottom":5},"ex:n1":{"top":0,"bottom":0},"ex:n2":{"top":0,"bottom":0}})")));
  QStringList journal;
  for (const auto& change : sink.changes()) journal << change.operation + " " + change.objectId;
  // A renumbered row is journalled as storedUpsert, a new page as upsert. The order and the
  // remaining entries are left open.
  EXPECT_TRUE(journal.contains("storedUpsert s2"));
  EXPECT_TRUE(journal.contains("upsert n1"));
  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(idsIn("ExPages"), QStringList{"ex3"});
  EXPECT_EQ(valueIn("DrawPaths", "s3", "pageNumber"), 3);
}

TEST_F(PageEditTest, AnUnusedPdfWaitsInTheUndoFolderUntilTheHistoryDropsIt) {
  // Page 3 is ex3, here the one page that uses source.pdf, so the file leaves its place along with
  // the row.
  CommandDeletePage command(document, kOrder, 3);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_FALSE(QFile::exists(inFolder("pages/source.pdf")));
  ASSERT_EQ(pageBackups().size(), 1);

  ASSERT_TRUE(run(command.undoAsync()));
  EXPECT_EQ(tk::test::readFile(inFolder("pages/source.pdf")), "pdf");
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_FALSE(QFile::exists(inFolder("pages/source.pdf")));
  // A repeated run must not pile up a second backup.
  EXPECT_EQ(pageBackups().size(), 1);
  // The original path stays protected while the command can still be undone, although no file lies
  // there now.
  EXPECT_TRUE(CommandEditPage::protectedResourcePaths(kPageEditSet).contains(inFolder("pages/source.pdf")));

  run(command.cleanupAsync());
  EXPECT_TRUE(QDir(inFolder(".undo/page_resources")).isEmpty()) << "the backup with its journal";
  EXPECT_TRUE(CommandEditPage::protectedResourcePaths(kPageEditSet).isEmpty());
}

TEST_F(PageEditTest, APdfAnotherPageStillUsesStaysInPlace) {
  // ex9 belongs to another document but names the same file, so deleting ex3 does not free it.
  onPage("ExPages", "ex9", 1, {{"type", 2}, {"picturePath", "pages/source.pdf"}, {"filePathName", "other.pdf"}});
  CommandDeletePage command(document, kOrder, 3);
  ASSERT_TRUE(run(command.excuteAsync()));
  EXPECT_EQ(tk::test::readFile(inFolder("pages/source.pdf")), "pdf");
  EXPECT_TRUE(pageBackups().isEmpty());
}

}  // namespace
