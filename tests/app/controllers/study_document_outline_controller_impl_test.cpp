/*
 * Checks how the outline controller imports a PDF's embedded outline, edits the entries and shows
 * them as a tree. A test puts rows into the repository or hands over an in-memory PDF, loads a
 * document, calls the controller and compares the rows it shows with the rows the repository
 * stores. The controller and the fixture's repository meet in the same temporary data directory,
 * so a row has to be inserted before the load that should find it.
 */
#include "controllers/study_document_outline_controller_impl.h"

#include "database/repos/study_document_outline_repos.h"
#include "folira/pdfium/pdf_document.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Answers its outlines one read after the other, the last one from then on.
class OutlinePdf final : public PdfDocument {
 public:
  explicit OutlinePdf(std::vector<std::vector<PdfOutlineNode>> answers) : _answers(std::move(answers)) {}
  QString sourceName() const override { return "memory-1"; }
  std::optional<PdfPermissions> permissions() const override { return std::nullopt; }
  const std::vector<std::shared_ptr<PdfPage>>& pages() const override { return _pages; }
  QCoro::Task<> dispose() override { co_return; }
  QCoro::Task<std::vector<PdfOutlineNode>> loadOutline() override {
    ++reads;
    // The count is already raised, so the first read takes index 0; with two answers, reads 1, 2
    // and 3 take 0, 1 and 1. There must be at least one answer, because size() - 1 wraps round on
    // an empty list.
    const size_t index = std::min(static_cast<size_t>(reads - 1), _answers.size() - 1);
    co_return _answers[index];
  }
  int reads = 0;

 private:
  std::vector<std::vector<PdfOutlineNode>> _answers;
  std::vector<std::shared_ptr<PdfPage>> _pages;
};

PdfOutlineNode node(QString title, int page, std::vector<PdfOutlineNode> children = {}) {
  return {.title = std::move(title), .dest = PdfDest{.pageNumber = page}, .children = std::move(children)};
}

StudyDocument pdf(const QString& name, std::optional<QStringList> pageOrder = std::nullopt) {
  StudyDocument document{};
  document.studysetId = "set";
  document.filePathName = name;
  document.type = DocumentType::pdf;
  document.pageOrder = std::move(pageOrder);
  return document;
}

StudyDocumentOutline userEntry(QString id, qint64 page, std::optional<QString> parentId = std::nullopt,
                               QString file = "a.pdf") {
  StudyDocumentOutline entry;
  entry.id = id;
  entry.studySetId = "set";
  entry.filePathName = std::move(file);
  entry.parentId = std::move(parentId);
  entry.title = "entry " + id;
  entry.pageNumber = page;
  entry.creationTime = QDateTime::fromMSecsSinceEpoch(1000 + page);
  entry.lastUpdateTime = entry.creationTime;
  return entry;
}

class OutlineControllerTest : public ::testing::Test {
 protected:
  // Titles and depths of the tree rows, "  " per level.
  QStringList rows(const QString& query = {}) const {
    QStringList rows;
    for (const auto& item : outlines.visibleTreeItems(query)) {
      rows << QString(item.depth * 2, u' ') + item.outline.title + "@" + QString::number(item.outline.pageNumber);
    }
    return rows;
  }
  // The stored rows as "title:parent:sortIndex".
  QStringList stored(const QString& file = "a.pdf") {
    QStringList stored;
    for (const auto& entry : run(repos.getListAsync("set", file))) {
      QString parent = entry.parentId.value_or("-");
      // Puts the parent's title in place of its id; a parent id that matches no stored row stays
      // as it is.
      for (const auto& other : run(repos.getListAsync("set", file))) {
        if (other.id == parent) parent = other.title;
      }
      stored << QStringLiteral("%1:%2:%3").arg(entry.title, parent).arg(entry.sortIndex);
    }
    stored.sort();
    return stored;
  }
  void loadWithEntries(std::vector<StudyDocumentOutline> entries) {
    // ASSERT_TRUE leaves this helper, not the test that called it. The rows go in first because
    // the load below reads them and has no PDF to import from.
    for (auto& entry : entries) ASSERT_TRUE(run(repos.insertAsync(entry)));
    run(outlines.loadForDocumentAsync(pdf("a.pdf")));
  }

  // Declared first, so the directory exists before the repository and the controller are built and
  // outlasts them both.
  tk::test::TemporaryDataDirectory data;
  StudyDocumentOutlineRepos repos;
  std::vector<int> waits;
  // The injected wait notes the delay and returns at once, so tests can check the retry delays
  // without spending the time.
  StudyDocumentOutlineControllerImpl outlines{[this](int ms) -> QCoro::Task<void> {
    waits.push_back(ms);
    co_return;
  }};
};

TEST_F(OutlineControllerTest, TheImportMapsPagesThroughThePageOrderAndPromotesChildrenOfMissingPages) {
  // A page's position in this list becomes its number: PDF page 5 stands third and turns into 3,
  // page 3 turns into 4, and page 4 is not there.
  const auto document = pdf("a.pdf", QStringList{"pdf:1", "pdf:2", "pdf:5", "pdf:3"});
  const auto file = std::make_shared<OutlinePdf>(std::vector<std::vector<PdfOutlineNode>>{
      {node("  Intro  ", 1, {node("Gone", 4, {node("Kept child", 5)}), node("   ", 3)}), node("Five", 5)}});
  run(outlines.loadForDocumentAsync(document, file));
  // Intro loses its spaces. Gone points to the missing page 4 and drops out, so its child moves up
  // to Intro, and the blank title gets a fallback name. Five and Kept child both land on 3 but
  // keep their levels.
  EXPECT_EQ(rows(), (QStringList{"Intro@1", "  Kept child@3", "  未命名目录@4", "Five@3"}));
  EXPECT_EQ(outlines.outlines().front().sourceType, StudyDocumentOutlineSourceType::pdfEmbedded);
  EXPECT_FALSE(outlines.isLoading.value());

  // A later load finds the entries and reads the PDF no more.
  run(outlines.loadForDocumentAsync(document, file));
  EXPECT_EQ(file->reads, 1);
  EXPECT_EQ(run(repos.getListAsync("set", "a.pdf")).size(), 4u);
}

TEST_F(OutlineControllerTest, AnEmptyOutlineIsReadFourTimesAndImportedAgainAtTheNextLoad) {
  const auto file = std::make_shared<OutlinePdf>(std::vector<std::vector<PdfOutlineNode>>{{}});
  run(outlines.loadForDocumentAsync(pdf("a.pdf"), file));
  EXPECT_EQ(file->reads, 4);
  EXPECT_EQ(waits, (std::vector<int>{120, 360, 720}));
  // An import that found nothing records a count of 0, and that count does not stop the next load
  // from trying again.
  EXPECT_EQ(run(repos.getImportedCountAsync("set", "a.pdf")), 0);

  const auto later = std::make_shared<OutlinePdf>(
      std::vector<std::vector<PdfOutlineNode>>{{}, {node("Late", 1)}});
  run(outlines.loadForDocumentAsync(pdf("a.pdf"), later));
  EXPECT_EQ(later->reads, 2);
  EXPECT_EQ(rows(), QStringList{"Late@1"});
}

TEST_F(OutlineControllerTest, AClosedControllerStopsItsLoadAtTheNextWaitAndStoresNothing) {
  // The lambda may name the controller it is passed to because it runs later, during the load. A
  // second read would have found Late, so a read count of 1 shows that the closing took effect
  // after the wait.
  StudyDocumentOutlineControllerImpl closing{[&closing](int) -> QCoro::Task<void> {
    closing.onClose();
    co_return;
  }};
  const auto file = std::make_shared<OutlinePdf>(std::vector<std::vector<PdfOutlineNode>>{{}, {node("Late", 1)}});
  run(closing.loadForDocumentAsync(pdf("a.pdf"), file));
  EXPECT_EQ(file->reads, 1);
  EXPECT_TRUE(run(repos.getListAsync("set", "a.pdf")).empty());
  EXPECT_FALSE(run(repos.getImportedCountAsync("set", "a.pdf")));
}

TEST_F(OutlineControllerTest, InsertingPlacesTheEntryAmongItsSiblingsByPage) {
  loadWithEntries({userEntry("a", 8), userEntry("b", 2)});
  // Stored order a, b (a was first); the insert reorders the level by page.
  ASSERT_TRUE(run(outlines.insertUserOutlineAsync(userEntry("c", 5))));
  EXPECT_EQ(rows(), (QStringList{"entry b@2", "entry c@5", "entry a@8"}));
  // The whole level is renumbered by page, b at 2, c at 5, a at 8, while this list is in title
  // order.
  EXPECT_EQ(stored(), (QStringList{"entry a:-:2", "entry b:-:0", "entry c:-:1"}));
}

TEST_F(OutlineControllerTest, IndentAndOutdentMoveBetweenLevelsByPage) {
  loadWithEntries({userEntry("a", 1), userEntry("b", 6), userEntry("c", 3, QString("a")), userEntry("d", 9)});
  // a is the first of its level, so it has no sibling above to go under, and it has no parent to
  // leave.
  EXPECT_FALSE(run(outlines.indentAsync("a")));
  EXPECT_FALSE(run(outlines.outdentAsync("a")));
  ASSERT_TRUE(run(outlines.indentAsync("b")));
  EXPECT_EQ(rows(), (QStringList{"entry a@1", "  entry c@3", "  entry b@6", "entry d@9"}));
  ASSERT_TRUE(run(outlines.outdentAsync("c")));
  EXPECT_EQ(rows(), (QStringList{"entry a@1", "  entry b@6", "entry c@3", "entry d@9"}));
  // Both levels close their gaps: b becomes 0 under a once c has left, and c takes 1 at the top,
  // which moves d to 2.
  EXPECT_EQ(stored(), (QStringList{"entry a:-:0", "entry b:entry a:0", "entry c:-:1", "entry d:-:2"}));
  EXPECT_EQ(outlines.outlines().size(), 4u);
}

TEST_F(OutlineControllerTest, RenameMakesTheEntryTheUsersAndRefusesBlankOrSameTitles) {
  loadWithEntries({userEntry("a", 1)});
  EXPECT_FALSE(run(outlines.renameAsync("a", "   ")));
  EXPECT_FALSE(run(outlines.renameAsync("a", " entry a ")));
  EXPECT_FALSE(run(outlines.renameAsync("missing", "x")));
  ASSERT_TRUE(run(outlines.renameAsync("a", "  Chapter  ")));
  EXPECT_EQ(run(repos.getAsync("a"))->title, "Chapter");
  EXPECT_EQ(rows(), QStringList{"Chapter@1"});
}

TEST_F(OutlineControllerTest, DeletingASubtreeAndRestoringItsSnapshot) {
  loadWithEntries({userEntry("a", 1), userEntry("b", 2, QString("a")), userEntry("c", 3, QString("b")),
                   userEntry("d", 4)});
  // Collapsing b hides c from the rows, yet the snapshot still holds three entries because it
  // follows the parent links. It has to be taken before the deletion removes them.
  ASSERT_TRUE(run(outlines.setExpandedAsync("b", false)));
  const auto snapshot = outlines.subtreeSnapshot("a");
  ASSERT_EQ(snapshot.size(), 3u);
  ASSERT_TRUE(run(outlines.deleteAsync("a")));
  EXPECT_EQ(rows(), QStringList{"entry d@4"});
  // The deletion also forgets that b was collapsed, so c is visible again after the restore.
  EXPECT_TRUE(outlines.collapsedIds().isEmpty());
  EXPECT_EQ(stored(), QStringList{"entry d:-:0"});

  ASSERT_TRUE(run(outlines.restoreOutlinesAsync(snapshot)));
  EXPECT_EQ(rows(), (QStringList{"entry a@1", "  entry b@2", "    entry c@3", "entry d@4"}));
  EXPECT_EQ(stored(), (QStringList{"entry a:-:0", "entry b:entry a:0", "entry c:entry b:0", "entry d:-:1"}));
}

TEST_F(OutlineControllerTest, ASubtreeWithACycleInItsParentLinksEnds) {
  loadWithEntries({userEntry("a", 1, QString("b")), userEntry("b", 2, QString("a")), userEntry("r", 3)});
  // a and b are each other's parent, so no root leads to them and the tree shows r alone. The
  // snapshot starts inside the loop and must take each entry once, or it would go round without
  // end.
  EXPECT_EQ(rows(), QStringList{"entry r@3"});
  EXPECT_EQ(outlines.subtreeSnapshot("a").size(), 2u);
}

TEST_F(OutlineControllerTest, CollapsedStateIsKeptPerDocument) {
  loadWithEntries({userEntry("a", 1)});
  ASSERT_TRUE(run(repos.insertAsync(userEntry("b", 1, std::nullopt, "b.pdf"))));
  ASSERT_TRUE(run(outlines.setExpandedAsync("a", false)));
  run(outlines.loadForDocumentAsync(pdf("b.pdf")));
  EXPECT_TRUE(outlines.collapsedIds().isEmpty());
  run(outlines.loadForDocumentAsync(pdf("a.pdf")));
  EXPECT_EQ(outlines.collapsedIds(), QSet<QString>{"a"});
}

TEST_F(OutlineControllerTest, TheFilterMatchesTitlesWithoutCaseAndPageDigits) {
  auto titled = [](QString id, qint64 page, QString title) {
    auto entry = userEntry(std::move(id), page);
    entry.title = std::move(title);
    return entry;
  };
  loadWithEntries({titled("a", 1, "Alpha"), titled("b", 10, "Beta"), titled("c", 21, "Gamma"),
                   titled("d", 3, "Part 1"), titled("e", 4, "Delta")});
  // The digit is found in pages 1, 10 and 21 and in the title Part 1 on page 3; Delta on page 4
  // has it in neither.
  EXPECT_EQ(rows("1"), (QStringList{"Alpha@1", "Part 1@3", "Beta@10", "Gamma@21"}));
  EXPECT_EQ(rows(" ALP "), QStringList{"Alpha@1"});
}

TEST_F(OutlineControllerTest, TheLatestOfTwoOverlappingLoadsWins) {
  ASSERT_TRUE(run(repos.insertAsync(userEntry("a", 1))));
  ASSERT_TRUE(run(repos.insertAsync(userEntry("b", 1, std::nullopt, "b.pdf"))));
  // Both loads start before either is waited for, and the older one is awaited last. Its result
  // must not replace b.pdf or leave the loading flag set.
  auto first = outlines.loadForDocumentAsync(pdf("a.pdf"));
  auto second = outlines.loadForDocumentAsync(pdf("b.pdf"));
  run(std::move(second));
  run(std::move(first));
  EXPECT_EQ(rows(), QStringList{"entry b@1"});
  EXPECT_EQ(outlines.currentFilePathName.value(), "b.pdf");
  EXPECT_FALSE(outlines.isLoading.value());

  StudyDocument canvas = pdf("board.canvas");
  canvas.type = DocumentType::infiniteCanvas;
  run(outlines.loadForDocumentAsync(canvas));
  EXPECT_TRUE(rows().isEmpty());
}

}  // namespace
