/*
 * Drives the layer commands through the CommandManager with a real DrawController and
 * DocumentLayerStore on the test database. Layers are inserted through their repository and
 * strokes through the controller, then a command runs and the tables are read back with SQL, so
 * the checks see what was stored and not only what is in memory. The lengths of the undo and redo
 * lists show what a command recorded or cleared.
 */
#include "controllers/document_layer_store.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_manager.h"

#include "app/database/repos_test_fixture.h"
#include "support/test_strokes.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

const QString kDoc = QStringLiteral("a.pdf");
const StudySet kLayerSet{.id = "set", .name = "set", .dir = "set"};

// The id doubles as the name. A smaller sortIndex lies higher: the tests give top 0, and merging
// it down lands on the layer with 1.
DocumentLayer layer(const QString& id, qint64 sortIndex) {
  return {.id = id, .studySetId = "set", .filePathName = kDoc, .name = id, .sortIndex = sortIndex, .isVisible = true,
          .isLocked = false};
}

class LayerCommandsTest : public ReposTest {
 protected:
  // Puts the fixture's own controllers into the container, so code that looks them up there works
  // on the same objects as the test.
  LayerCommandsTest() {
    tk::Container::instance().put<DrawController>(strokes);
    tk::Container::instance().put<DocumentLayerController>(layers);
  }
  ~LayerCommandsTest() override {
    tk::Container::instance().remove<DocumentLayerController>(true);
    tk::Container::instance().remove<DrawController>(true);
  }
  void addStroke(const QString& id, const QString& layerId) {
    // The assertion in this helper ends only the helper; the test that called it runs on after a
    // failure.
    auto stroke = std::make_shared<DrawPath>(
        tk::test::makeStroke({.id = id, .filePathName = kDoc}).copyWith({.layerId = layerId}));
    ASSERT_TRUE(run(strokes->addPathAsync(kDoc, {stroke})));
  }
  QStringList strokeRows() {
    QStringList found;
    for (const auto& row : query("SELECT id, layerId FROM DrawPaths ORDER BY id")) {
      // Each row reads as stroke@layer, for example s1@middle, so one comparison covers both which
      // strokes exist and where they lie.
      found << QString::fromStdString(row["id"].get<std::string>() + "@" + row["layerId"].get<std::string>());
    }
    return found;
  }
  QStringList layerRows() {
    QStringList found;
    // Sorted by sortIndex, so the expected lists also check that a restored layer returns to its
    // old place.
    for (const auto& row : query("SELECT id FROM DocumentLayers ORDER BY sortIndex")) {
      found << QString::fromStdString(row["id"].get<std::string>());
    }
    return found;
  }

  std::shared_ptr<DrawController> strokes = std::make_shared<DrawController>(kLayerSet);
  // Only the draw controller is real here; the store gets no draw objects, no tapes and no
  // documents, so strokes are the only content a layer can have.
  std::shared_ptr<DocumentLayerStore> layers = std::make_shared<DocumentLayerStore>(
      kLayerSet, DocumentLayerStore::Collaborators{.drawController = [this] { return strokes; },
                                               .drawObjectController = [] { return nullptr; },
                                               .tapeController = [] { return nullptr; },
                                               .documents = []() -> QCoro::Task<std::vector<StudyDocument>> { co_return {}; },
                                               .refreshDocument = [](const QString&) {}});
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
};

TEST_F(LayerCommandsTest, DeletingALayerIsOneUndoableStepThatBringsItBackWithItsContent) {
  for (const auto& l : {layer("top", 0), layer("middle", 1), layer("bottom", 2)}) {
    ASSERT_TRUE(run(DocumentLayerRepos().insertAsync(l, *database())));
  }
  addStroke("s1", "middle");
  // A stroke on another layer, which has to survive the delete.
  addStroke("s2", "top");
  // Makes the doomed layer the current one, so that the last check can tell whether it is current
  // again after the undo.
  ASSERT_TRUE(run(layers->setCurrentLayerAsync(kDoc, "middle")));
  ASSERT_TRUE(run(commands->commandDeleteLayerAsync(kDoc, *layers->getLayerById(kDoc, "middle"))));
  EXPECT_EQ(layerRows(), QStringList({"top", "bottom"}));
  EXPECT_EQ(strokeRows(), QStringList{"s2@top"});
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_EQ(layerRows(), QStringList({"top", "middle", "bottom"}));
  EXPECT_EQ(strokeRows(), QStringList({"s1@middle", "s2@top"}));
  EXPECT_TRUE(layers->isCurrentLayer(kDoc, "middle"));
}

TEST_F(LayerCommandsTest, ClearingAnEmptyLayerRecordsNothing) {
  ASSERT_TRUE(run(DocumentLayerRepos().insertAsync(layer("only", 0), *database())));
  run(layers->ensureLayersLoadedAsync(kDoc));
  // With nothing to clear the command reports false and leaves no entry that an undo would step
  // through without effect.
  EXPECT_FALSE(run(commands->commandClearLayerAsync(kDoc, "only")));
  EXPECT_EQ(commands->undoListLength(), 0);
  addStroke("s1", "only");
  ASSERT_TRUE(run(commands->commandClearLayerAsync(kDoc, "only")));
  EXPECT_TRUE(strokeRows().isEmpty());
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_EQ(strokeRows(), QStringList{"s1@only"});
}

TEST_F(LayerCommandsTest, AMergeClearsTheHistoryThatCouldRestoreContentOntoTheMergedLayer) {
  for (const auto& l : {layer("top", 0), layer("bottom", 1)}) {
    ASSERT_TRUE(run(DocumentLayerRepos().insertAsync(l, *database())));
  }
  addStroke("s1", "top");
  ASSERT_TRUE(run(commands->commandClearLayerAsync(kDoc, "top")));
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  ASSERT_TRUE(run(commands->commandRedoAsync()));
  ASSERT_EQ(commands->undoListLength(), 1) << "an undo would put s1 back onto the top layer";
  // Added through the controller and not by a command, so the history still holds just the
  // clearing of s1 when the merge begins.
  addStroke("s2", "top");
  ASSERT_TRUE(run(commands->commandMergeLayerDownAsync(kDoc, "top")));
  EXPECT_EQ(commands->undoListLength(), 0);
  EXPECT_EQ(commands->redoListLength(), 0);
  // s2 moved down with the merge, while s1 stays deleted because the entry that could bring it
  // back is gone.
  EXPECT_EQ(strokeRows(), QStringList{"s2@bottom"});
}

}  // namespace
