/*
 * Exercises the document controller against a real database: which documents are shown in which
 * viewport, how wide each viewport is, and how that state is stored and read back. A typical case
 * writes document rows and perhaps one view-state row, loads a controller from them, performs an
 * action, then compares the controller's memory with the row. The two must agree after a
 * successful action, and a failed write must leave the old values in memory. View matrices take a
 * separate path, as text in the position column of each document.
 */
#include "controllers/document_controller_impl.h"

#include "app/database/repos_test_fixture.h"
#include "app/pages/command/registered_fake.h"
#include "controllers/document_view_matrix.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_document_visual_info_repos.h"
#include "database/repos/study_set_repos.h"
#include "toolkit/json/json.h"

#include <QStringList>

namespace {

using tk::test::run;

const QString kSet = QStringLiteral("3c9e1f0a-2b4d-4c6e-8a1f-9d7b5e3c1a20");

class DocumentControllerImplTest : public ReposTest {
 protected:
  // Call it once per test, since it also inserts the set row under the fixed id. An ASSERT that
  // fails in here leaves only this helper, not the calling test.
  void storeDocuments(const QStringList& keys) {
    run(StudySetRepos().insertAsync(StudySet{.id = kSet, .name = "set", .dir = ""}, *database()));
    for (const QString& key : keys) {
      ASSERT_TRUE(run(StudyDocumentRepos().insertAsync(StudyDocument{.studysetId = kSet,
                                                                      .filePathName = key,
                                                                      .aliasName = key,
                                                                      .type = DocumentType::pdf,
                                                                      .creationTime = QDateTime::currentDateTime(),
                                                                      .kuotuLeft = 0,
                                                                      .kuotuRight = 0})));
    }
  }
  // The id is fixed and the set is the same each time, so a loop that stores several rows in turn
  // empties the table first.
  void storeRow(std::vector<std::optional<QString>> displayed, std::vector<double> widths, qint64 active,
                QStringList opened = {}) {
    ASSERT_TRUE(run(StudyDocumentVisualInfoRepos().insertAsync({.id = "row",
                                                                .studySetId = kSet,
                                                                .openedDocuments = opened,
                                                                .documentOrder = {},
                                                                .displayDocuments = std::move(displayed),
                                                                .pdfViewPortWidths = std::move(widths),
                                                                .tabListVisable = true,
                                                                .activatedViewPortIndex = active,
                                                                .activeLayerIds = {}})));
  }
  // Each call builds a new controller that knows only what the database holds, so a second call
  // shows what was really persisted.
  std::shared_ptr<DocumentControllerImpl> load() {
    auto documents = std::make_shared<DocumentControllerImpl>(StudySet{.id = kSet, .name = "set", .dir = ""}, std::nullopt);
    run(documents->initAsync());
    return documents;
  }
  // Dereferences the result unchecked, so a row for the set must exist by the time this is called.
  StudyDocumentVisualInfo storedRow() { return *run(StudyDocumentVisualInfoRepos().getAsync(kSet)); }
  QString storedPosition(const QString& key) {
    return QString::fromStdString(
        query("SELECT position FROM StudyDocuments WHERE filePathName = ?", {key.toStdString()}).front()["position"].get<std::string>());
  }
  // An empty viewport becomes "-", which keeps its position visible in the comparison.
  static std::vector<QString> keysOf(const std::vector<std::optional<StudyDocument>>& displayed) {
    std::vector<QString> keys;
    for (const auto& document : displayed) keys.push_back(document ? document->filePathName : QStringLiteral("-"));
    return keys;
  }
};

TEST_F(DocumentControllerImplTest, ASetWithoutARowGetsAFreshOneInsertedAndShowsOneEmptyViewport) {
  run(StudySetRepos().insertAsync(StudySet{.id = kSet, .name = "set", .dir = ""}, *database()));
  const auto documents = load();
  EXPECT_EQ(keysOf(documents->displayedDocuments()), std::vector<QString>{"-"});
  EXPECT_EQ(documents->pdfViewPortWidths(), std::vector<double>{1.0});
  const StudyDocumentVisualInfo row = storedRow();
  EXPECT_EQ(row.displayDocuments, (std::vector<std::optional<QString>>{std::nullopt}));
  EXPECT_EQ(row.pdfViewPortWidths, std::vector<double>{1.0});
  EXPECT_TRUE(row.tabListVisable);
}

TEST_F(DocumentControllerImplTest, AStoredRowIsAppliedWithItsWidthsNormalisedAndStaleKeysDropped) {
  struct Case {
    const char* name;
    std::vector<std::optional<QString>> displayed;
    std::vector<double> widths;
    qint64 active;
    std::vector<double> expectedWidths;
    std::vector<QString> expectedShown;
    int expectedActive;
  };
  // In the first case the missing second width counts as an equal share, 0.5. The sum is then 0.7
  // + 0.5 = 1.2, and dividing by it gives about 0.583 and 0.417. Widths that sum to zero become
  // equal shares, and an active index of 5 with two viewports is pulled back to 1. A deleted or
  // empty entry is filled with b.pdf, the one stored tab that still exists.
  const std::vector<Case> cases{
      {"one width for two", {"a.pdf", "b.pdf"}, {0.7}, 0, {0.7 / 1.2, 0.5 / 1.2}, {"a.pdf", "b.pdf"}, 0},
      {"zero widths", {"a.pdf", "b.pdf"}, {0, 0}, 1, {0.5, 0.5}, {"a.pdf", "b.pdf"}, 1},
      {"active beyond the viewports", {"a.pdf", "b.pdf"}, {0.5, 0.5}, 5, {0.5, 0.5}, {"a.pdf", "b.pdf"}, 1},
      {"deleted and empty entries", {"gone.pdf", std::nullopt}, {0.5, 0.5}, 0, {0.5, 0.5}, {"b.pdf", "b.pdf"}, 0},
      {"no entries", {}, {}, 0, {1.0}, {"b.pdf"}, 0},
  };
  storeDocuments({"a.pdf", "b.pdf"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute("DELETE FROM StudyDocumentVisualInfos");
    // The stored tabs are b.pdf and a key without a document. A case that shows a.pdf therefore
    // passes the tab check below only if loading adds a.pdf to the open tabs.
    storeRow(c.displayed, c.widths, c.active, {"b.pdf", "gone.pdf"});
    const auto documents = load();
    ASSERT_EQ(documents->pdfViewPortWidths().size(), c.expectedWidths.size());
    for (size_t i = 0; i < c.expectedWidths.size(); ++i) {
      EXPECT_NEAR(documents->pdfViewPortWidths()[i], c.expectedWidths[i], 1e-12);
    }
    EXPECT_EQ(keysOf(documents->displayedDocuments()), c.expectedShown);
    EXPECT_EQ(documents->activeViewportIndex(), c.expectedActive);
    // The optional is dereferenced unchecked, which works because each case expects a document in
    // all of its viewports.
    for (const auto& shown : documents->displayedDocuments()) {
      const auto& opened = documents->openedDocuments();
      EXPECT_TRUE(std::any_of(opened.begin(), opened.end(), [&](const auto& d) { return d.filePathName == shown->filePathName; }))
          << "every shown document is an open tab";
    }
  }
}

TEST_F(DocumentControllerImplTest, ADividerMoveKeepsBothSidesAtLeastAShareOf5PercentOrClosesTheSqueezedOne) {
  struct Case {
    const char* name;
    double delta;
    std::vector<QString> expectedShown;
  };
  // Starting from 0.5 and 0.5, a delta of -0.45 leaves the left side 0.05, which is still allowed,
  // while -0.46 leaves 0.04 and closes it. In doubles 0.5 - 0.45 comes out slightly below 0.05, so
  // a bare less-than on that difference would wrongly close the viewport at the limit.
  const std::vector<Case> cases{{"exactly the minimum on the left", -0.45, {"a.pdf", "b.pdf"}},
                                {"below the minimum on the left", -0.46, {"b.pdf"}},
                                {"exactly the minimum on the right", 0.45, {"a.pdf", "b.pdf"}},
                                {"below the minimum on the right", 0.46, {"a.pdf"}}};
  storeDocuments({"a.pdf", "b.pdf"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute("DELETE FROM StudyDocumentVisualInfos");
    storeRow({"a.pdf", "b.pdf"}, {0.5, 0.5}, 0, {"a.pdf", "b.pdf"});
    const auto documents = load();
    run(documents->updateRadioAsync(0, c.delta));
    EXPECT_EQ(keysOf(documents->displayedDocuments()), c.expectedShown);
    EXPECT_EQ(storedRow().displayDocuments.size(), c.expectedShown.size()) << "the row follows";
  }
}

TEST_F(DocumentControllerImplTest, OpeningInANewViewportSplitsThePaneAndClosingEitherGivesItBack) {
  storeDocuments({"a.pdf", "b.pdf"});
  // Closes the inactive viewport in one round and the active one in the other. Both must end with
  // a single full-width viewport and active index 0.
  for (const int closed : {0, 1}) {
    SCOPED_TRACE(closed);
    execute("DELETE FROM StudyDocumentVisualInfos");
    const auto documents = load();
    // Index 1 lies one past the only viewport, which is what asks for a new one. The full width of
    // 1.0 is split into two halves and the new viewport becomes active.
    run(documents->openDocumentAsync(documents->documents()[1], false, 1));
    EXPECT_EQ(documents->pdfViewPortWidths(), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(documents->activeViewportIndex(), 1);
    EXPECT_EQ(storedRow().pdfViewPortWidths, (std::vector<double>{0.5, 0.5}));
    run(documents->closeViewPortAsync(closed));
    EXPECT_EQ(documents->pdfViewPortWidths(), std::vector<double>{1.0});
    EXPECT_EQ(documents->activeViewportIndex(), 0);
    run(documents->closeViewPortAsync(0));
    EXPECT_EQ(documents->displayedDocuments().size(), 1u) << "the last viewport stays";
  }
}

TEST_F(DocumentControllerImplTest, ZoomLocksFollowTheirViewportWhenAnEarlierOneCloses) {
  storeDocuments({"a.pdf", "b.pdf"});
  // The document controller is never handed the overlay directly, so it has to be registered for
  // the closing code to reach it.
  RegisteredFake<DocumentZoomOverlayController, DocumentZoomOverlayController> overlay;
  storeRow({"a.pdf", "b.pdf"}, {0.5, 0.5}, 1, {"a.pdf", "b.pdf"});
  const auto documents = load();
  // The two viewports get different states, a zoom on 0 and a lock on 1. If the lock stayed under
  // its old index after the close, it would belong to a viewport that no longer exists.
  overlay->reportZoom(0, 2.0);
  overlay->toggleLock(1);
  run(documents->closeViewPortAsync(0));
  EXPECT_TRUE(overlay->isLocked(0)) << "the lock of the former second viewport";
  EXPECT_FALSE(overlay->isLocked(1));
  EXPECT_TRUE(overlay->stateOf(0)->locked);
}

TEST_F(DocumentControllerImplTest, TheTabListCanBeShownAgainAfterItWasHidden) {
  storeDocuments({"a.pdf"});
  const auto documents = load();
  run(documents->setTabListVisableAsync(false));
  EXPECT_FALSE(storedRow().tabListVisable);
  run(documents->setTabListVisableAsync(true));
  EXPECT_TRUE(documents->tabListVisable());
  EXPECT_TRUE(storedRow().tabListVisable);
}

TEST_F(DocumentControllerImplTest, AMissingRowIsInsertedWhenTheStateIsReadAgain) {
  storeDocuments({"a.pdf"});
  const auto documents = load();
  execute("DELETE FROM StudyDocumentVisualInfos");
  // Reading the state again has to insert the row, because the save that follows is expected to
  // find one. Otherwise storedRow would dereference an empty result.
  run(documents->reloadFromPersistenceAsync());
  run(documents->saveCurrentViewStateAsync());
  EXPECT_EQ(storedRow().openedDocuments, QStringList{"a.pdf"}) << "the save lands in the new row";
}

TEST_F(DocumentControllerImplTest, AViewMatrixIsStoredAs16ColumnMajorNumbersAndReadBackLeniently) {
  storeDocuments({"a.pdf"});
  const auto documents = load();
  // QTransform takes m11, m12, m21, m22, dx, dy. In the 4x4 column-major text the scales 2 and 2
  // land at indices 0 and 5, the offsets 10 and -20.5 at 12 and 13, and the unused z axis keeps 1
  // at index 10.
  ASSERT_TRUE(run(documents->saveDocumentMatrixAsync("a.pdf", QTransform(2, 0, 0, 2, 10, -20.5))));
  EXPECT_EQ(storedPosition("a.pdf"), "[2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,1.0,0.0,10.0,-20.5,0.0,1.0]");
  EXPECT_EQ(documents->getMatrix("a.pdf"), QTransform(2, 0, 0, 2, 10, -20.5));

  struct Case {
    const char* text;
    std::optional<QTransform> expected;
  };
  // Integers and exponents are read like plain decimals, so text written in another number style
  // still loads. A list that does not have 16 numbers, or text that is no JSON, yields no matrix
  // instead of a partly filled one.
  const std::vector<Case> cases{
      {"[2,0,0,0,0,2,0,0,0,0,1,0,10,-20,0,1]", QTransform(2, 0, 0, 2, 10, -20)},
      {"[1.5e0,0,0,0,0,1.5,0,0,0,0,1,0,0,0,0,1]", QTransform(1.5, 0, 0, 1.5, 0, 0)},
      {"[1,0,0,1]", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DocumentViewMatrix::fromText(c.text, "a.pdf"), c.expected);
  }
  EXPECT_TRUE(messages.contains("[1,0,0,1]")) << "a wrong length is logged";
}

TEST_F(DocumentControllerImplTest, AFailedMatrixWriteKeepsTheOldTextAndTheSavesBehindItStillRun) {
  storeDocuments({"a.pdf"});
  const auto documents = load();
  const QString before = documents->documents().front().position;
  // The write of the matrix fails: the column refuses it.
  execute("CREATE TRIGGER refuse_position BEFORE UPDATE OF position ON StudyDocuments BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(run(documents->saveDocumentMatrixAsync("a.pdf", QTransform(3, 0, 0, 3, 0, 0))));
  // Memory follows the database: after a refused write the document keeps its old text, so it does
  // not claim a matrix that was never stored.
  EXPECT_EQ(documents->documents().front().position, before);
  // This write is refused as well, but its failure must not block or cancel the two saves that
  // follow.
  run(documents->saveMatrixSnapshotAsync("a.pdf", QTransform(3, 0, 0, 3, 0, 0)));
  run(documents->setTabListVisableAsync(false));
  run(documents->saveCurrentViewStateAsync());
  EXPECT_FALSE(storedRow().tabListVisable) << "the exit-time save after the failed one wrote the row";
}

// On exit the view state is saved and the database closed before the views
// go; a view that then hands in the matrix it had pending writes nothing.
TEST_F(DocumentControllerImplTest, ASnapshotOfTheStoredMatrixWritesNothingAndLeavesAClosedDatabaseClosed) {
  storeDocuments({"a.pdf"});
  const auto documents = load();
  const QTransform matrix(2, 0, 0, 2, 10, -20.5);
  ASSERT_TRUE(run(documents->saveDocumentMatrixAsync("a.pdf", matrix)));
  run(DBHelper::instance().close());
  // Clears what was logged up to and including the close, so a database-opening message found
  // below can only come from the snapshot save.
  messages.lines.clear();
  run(documents->saveMatrixSnapshotAsync("a.pdf", matrix));
  EXPECT_FALSE(messages.contains("数据库打开准备")) << messages.lines.join('\n').toStdString();
  // Proves that the skip depends on the matrix being equal, not on the database being closed: a
  // different matrix is written all the same.
  run(documents->saveMatrixSnapshotAsync("a.pdf", QTransform(3, 0, 0, 3, 0, 0)));
  EXPECT_EQ(storedPosition("a.pdf"), DocumentViewMatrix::toText(QTransform(3, 0, 0, 3, 0, 0)))
      << "another matrix is still written";
}

TEST_F(DocumentControllerImplTest, TheStateAfterADeleteDropsTheDocumentFromTabsViewportsAndLayers) {
  storeDocuments({"a.pdf", "b.pdf"});
  storeRow({"a.pdf", "b.pdf"}, {0.25, 0.75}, 1, {"a.pdf", "b.pdf"});
  const auto documents = load();
  ASSERT_TRUE(run(documents->setActiveLayerIdAsync("b.pdf", "layer")));
  // Only computes the state that would hold after the delete. The controller itself still has two
  // viewports, which is why closing viewport 1 below works. With b.pdf gone, a.pdf takes the full
  // width, the active index drops from 1 to 0, and the layer remembered for b.pdf disappears.
  const StudyDocumentVisualInfo afterRight = documents->buildVisualInfoAfterDelete("b.pdf");
  EXPECT_EQ(afterRight.openedDocuments, QStringList{"a.pdf"});
  EXPECT_EQ(afterRight.displayDocuments, (std::vector<std::optional<QString>>{"a.pdf"}));
  EXPECT_EQ(afterRight.pdfViewPortWidths, std::vector<double>{1.0});
  EXPECT_EQ(afterRight.activatedViewPortIndex, 0);
  EXPECT_TRUE(afterRight.activeLayerIds.empty());

  // Leaves a.pdf as the only open tab, so the next computed state has no tab to fall back on and
  // ends with one empty viewport.
  run(documents->closeViewPortAsync(1));
  run(documents->closeDocumentAsync(documents->documents()[1]));
  const StudyDocumentVisualInfo afterOnly = documents->buildVisualInfoAfterDelete("a.pdf");
  EXPECT_TRUE(afterOnly.openedDocuments.isEmpty());
  EXPECT_EQ(afterOnly.displayDocuments, (std::vector<std::optional<QString>>{std::nullopt}));
  // The state passed in has an empty viewport, yet b.pdf is still a document of the set, so
  // detaching shows it rather than leaving the pane blank.
  documents->detachDocumentRuntimeBeforeDelete("a.pdf", afterOnly);
  EXPECT_EQ(keysOf(documents->displayedDocuments()), std::vector<QString>{"b.pdf"}) << "the rest is shown";
}

TEST_F(DocumentControllerImplTest, RenamingAndReorderingChangeTheListsAndTheRows) {
  storeDocuments({"a.pdf", "b.pdf"});
  const auto documents = load();
  ASSERT_TRUE(run(documents->renameDocumentAsync("a.pdf", "讲义")));
  EXPECT_EQ(documents->openedDocuments().front().aliasName, "讲义");
  ASSERT_TRUE(run(documents->reorderDocumentsAsync({"b.pdf", "a.pdf"})));
  EXPECT_EQ(documents->documents().front().filePathName, "b.pdf");
  EXPECT_EQ(storedRow().documentOrder, (QStringList{"b.pdf", "a.pdf"}));
  // A fresh controller has no memory of the reorder, so the order it reports comes from the stored
  // row.
  EXPECT_EQ(load()->documents().front().filePathName, "b.pdf") << "the order is read back";
}

}  // namespace
