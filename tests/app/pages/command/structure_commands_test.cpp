/*
 * Tests the commands that change a document's structure, meaning layers, outline entries,
 * bookmarks, pages and whole documents, with in-memory fakes in place of the controllers. The
 * fixture registers the fakes in the container, a test calls the manager, and the result is read
 * from the fakes' public fields and from the lengths of the undo and redo lists. The fakes do not
 * know of each other: deleting a layer in one leaves objects and tapes in the others, so a test
 * sees whether the command itself removed them. The document test at the end runs its command
 * directly, without a manager.
 */
#include "support/stub_document_layer_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "support/fake_document_controller.h"
#include "fake_draw_object_controller.h"
#include "fake_tape_controller.h"
#include "pages/command/command_add_document.h"
#include "pages/command/command_manager.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tk::test::run;

// The layers share one study set and document. sortIndex has to match the layer's place in the
// fake, because restoring a layer uses it as the insert position.
DocumentLayer structureLayer(QString id, qint64 sortIndex) {
  return DocumentLayer{.id = std::move(id),
                       .studySetId = "set",
                       .filePathName = "doc",
                       .name = {},
                       .sortIndex = sortIndex,
                       .isVisible = true,
                       .isLocked = false};
}

// Layers of one scope in memory, with what each holds.
class FakeLayerController : public StubDocumentLayerController {
 public:
  // Layer content is kept apart from the layer list and looked up by layer id alone. A layer
  // without an entry counts as empty.
  DocumentLayerObjects getLayerObjects(const QString&, const QString& layerId) const override {
    const auto found = content.find(layerId);
    return found == content.end() ? DocumentLayerObjects{} : found->second;
  }
  QCoro::Task<> ensureLayersLoadedAsync(QString) override { co_return; }
  std::optional<DocumentLayer> getCurrentLayer(const QString&) const override {
    const auto found =
        std::find_if(layers.begin(), layers.end(), [&](const auto& known) { return known.id == current; });
    return found == layers.end() ? std::nullopt : std::optional(*found);
  }
  // Refuses an unknown layer and the last remaining one. The second rule also guarantees that
  // layers.front() exists when the current layer was the one deleted. That fallback sets current
  // directly and so does not raise currentChanges.
  QCoro::Task<bool> deleteLayerSnapshotAsync(QString, QString layerId) override {
    const auto found =
        std::find_if(layers.begin(), layers.end(), [&](const auto& known) { return known.id == layerId; });
    if (found == layers.end() || layers.size() == 1) co_return false;
    layers.erase(found);
    if (current == layerId) current = layers.front().id;
    co_return true;
  }
  QCoro::Task<bool> insertLayerSnapshotAsync(QString, DocumentLayer restored) override {
    // Clamps the position to the end of the list, and reads sortIndex before the layer is moved
    // from. With "bottom" and "middle" left, restoring "top" with index 2 appends it, while
    // "middle" with index 1 goes back between "bottom" and "top".
    const auto at = std::min<qint64>(restored.sortIndex, static_cast<qint64>(layers.size()));
    layers.insert(layers.begin() + at, std::move(restored));
    co_return true;
  }
  QCoro::Task<bool> setCurrentLayerAsync(QString, QString layerId) override {
    current = layerId;
    // Counts explicit switches only, so a test can tell a command that left the current layer
    // alone from one that set it again to the same value.
    ++currentChanges;
    co_return true;
  }
  // Only records the request. The layer list stays as it was, since the test is about the history
  // and not about the merged result.
  QCoro::Task<bool> mergeLayerDownAsync(QString, QString layerId) override {
    merged << layerId;
    co_return true;
  }
  QCoro::Task<> reloadAsync() override { co_return; }

  QStringList ids() const {
    QStringList ids;
    for (const auto& known : layers) ids << known.id;
    return ids;
  }

  std::vector<DocumentLayer> layers = {structureLayer("bottom", 0), structureLayer("middle", 1), structureLayer("top", 2)};
  QString current = "middle";
  std::map<QString, DocumentLayerObjects> content;
  int currentChanges = 0;
  QStringList merged;
};

// Keeps the outline as a flat list in which parentId links an entry to its parent. Deleting
// removes an entire subtree, and restoring appends the given entries at the end, so their order
// among themselves survives but their old place in the list does not.
class FakeOutlineController : public StudyDocumentOutlineController {
 public:
  QCoro::Task<bool> insertUserOutlineAsync(StudyDocumentOutline entry) override {
    entries.push_back(std::move(entry));
    co_return true;
  }
  QCoro::Task<bool> deleteAsync(QString entryId) override {
    // The subtree is copied before anything is erased, because the entries it is compared with are
    // being moved about and removed by erase_if. An unknown id gives an empty subtree, which
    // becomes the false result.
    const auto subtree = subtreeSnapshot(entryId);
    std::erase_if(entries, [&](const auto& entry) {
      return std::any_of(subtree.begin(), subtree.end(), [&](const auto& gone) { return gone.id == entry.id; });
    });
    co_return !subtree.empty();
  }
  // Collects the subtree in one pass, so a parent has to stand before its children in entries. For
  // a, b under a, c under b, and d: "a" matches by id, "b" and "c" because their parent is already
  // collected, and "d" is left out. An entry without a parent never matches a collected id.
  std::vector<StudyDocumentOutline> subtreeSnapshot(const QString& entryId) const override {
    std::vector<StudyDocumentOutline> subtree;
    for (const auto& entry : entries) {
      const bool below =
          std::any_of(subtree.begin(), subtree.end(), [&](const auto& kept) { return entry.parentId == kept.id; });
      if (entry.id == entryId || below) subtree.push_back(entry);
    }
    return subtree;
  }
  QCoro::Task<bool> restoreOutlinesAsync(std::vector<StudyDocumentOutline> restored) override {
    entries.insert(entries.end(), restored.begin(), restored.end());
    co_return true;
  }
  QCoro::Task<void> loadForDocumentAsync(StudyDocument, std::shared_ptr<PdfDocument>) override { co_return; }
  QCoro::Task<bool> renameAsync(QString, QString) override { co_return false; }
  QCoro::Task<bool> indentAsync(QString) override { co_return false; }
  QCoro::Task<bool> outdentAsync(QString) override { co_return false; }
  QCoro::Task<bool> setExpandedAsync(QString, bool) override { co_return false; }
  std::vector<StudyDocumentOutlineTreeItem> visibleTreeItems(const QString&) const override { return {}; }
  const std::vector<StudyDocumentOutline>& outlines() const override { return entries; }
  const QSet<QString>& collapsedIds() const override { return collapsed; }

  QStringList ids() const {
    QStringList ids;
    for (const auto& entry : entries) ids << entry.id;
    return ids;
  }

  std::vector<StudyDocumentOutline> entries;
  QSet<QString> collapsed;
};

class FakeBookmarkController : public StudyDocumentBookmarkController {
 public:
  QCoro::Task<bool> insertBookmarkAsync(StudyDocumentBookmark bookmark) override {
    ids << bookmark.id;
    co_return true;
  }
  // removeOne is false when the id is not held, so deleting the same bookmark twice fails the
  // second time.
  QCoro::Task<bool> deleteAsync(QString bookmarkId) override { co_return ids.removeOne(bookmarkId); }
  QCoro::Task<void> loadForDocumentAsync(StudyDocument) override { co_return; }
  QCoro::Task<bool> updateDescriptionAsync(QString, QString) override { co_return false; }
  std::vector<StudyDocumentBookmark> visibleBookmarks(const QString&) const override { return {}; }
  const std::vector<StudyDocumentBookmark>& bookmarks() const override { return held; }

  QStringList ids;
  std::vector<StudyDocumentBookmark> held;
};

// Without a parent the entry is a root of the outline.
StudyDocumentOutline outline(QString id, std::optional<QString> parentId = std::nullopt) {
  StudyDocumentOutline entry;
  entry.id = std::move(id);
  entry.parentId = std::move(parentId);
  return entry;
}

// The box lies on layer "top", as does the tape built below, so they suit the test that deletes
// that layer.
TextOrPictureInfo structureTextBox(QString id) {
  return TextOrPictureInfo::fromChars(
      {StyledCharacter("a", {})},
      {.id = std::move(id), .studySetId = "set", .filePathName = "doc", .layerId = "top", .width = 10, .height = 5});
}

Tape tape(QString id) {
  return Tape{.id = std::move(id),
              .studySetId = "set",
              .filePathName = "doc",
              .layerId = "top",
              .pageNumber = 1,
              .style = {},
              .color = 0,
              .width = 2,
              .isVisual = true};
}

// The manager is declared last and therefore destroyed first, while the fakes are still
// registered.
class StructureCommandsTest : public ::testing::Test {
 protected:
  RegisteredFake<DocumentLayerController, FakeLayerController> layers;
  RegisteredFake<DrawObjectController, FakeDrawObjectController> objects;
  RegisteredFake<TapeController, FakeTapeController> tapes;
  RegisteredFake<StudyDocumentOutlineController, FakeOutlineController> outlines;
  RegisteredFake<StudyDocumentBookmarkController, FakeBookmarkController> bookmarks;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
};

TEST_F(StructureCommandsTest, DeletingALayerTakesItsContentInTheSameStep) {
  objects->objects = {structureTextBox("box")};
  tapes->tapes["doc"] = {tape("t")};
  // The same box and tape are given twice: to their own controllers, which the command must empty,
  // and as the layer's content, which tells the command what belongs to the layer.
  layers->content["top"] = {.strokes = {}, .objects = {structureTextBox("box")}, .tapes = {tape("t")}};
  ASSERT_TRUE(run(manager->commandDeleteLayerAsync("doc", structureLayer("top", 2))));
  EXPECT_EQ(layers->ids(), (QStringList{"bottom", "middle"}));
  EXPECT_TRUE(objects->objects.empty());
  EXPECT_TRUE(tapes->tapes["doc"].empty());
  // The layer, its box and its tape make up one entry in the history, so a single undo brings all
  // of them back.
  EXPECT_EQ(manager->undoListLength(), 1);

  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(layers->ids(), (QStringList{"bottom", "middle", "top"}));
  EXPECT_EQ(objects->objects.size(), 1u);
  EXPECT_EQ(tapes->tapes["doc"].size(), 1u);
  // It was not the current layer: the current one stays.
  EXPECT_EQ(layers->currentChanges, 0);
}

TEST_F(StructureCommandsTest, UndoingTheCurrentLayersDeletionMakesItCurrentAgain) {
  ASSERT_TRUE(run(manager->commandDeleteLayerAsync("doc", structureLayer("middle", 1))));
  // The fake fell back to the first layer when "middle" went, so the undo has to set the current
  // layer as well as reinsert the deleted one.
  EXPECT_EQ(layers->current, "bottom");
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(layers->ids(), (QStringList{"bottom", "middle", "top"}));
  EXPECT_EQ(layers->current, "middle");
}

TEST_F(StructureCommandsTest, ClearingAnEmptyLayerRecordsNothing) {
  // Deleting and undoing leaves one entry to redo. Had the empty clear been recorded, that entry
  // would be gone and the undo list would hold one.
  ASSERT_TRUE(run(manager->commandDeleteLayerAsync("doc", structureLayer("top", 2))));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_FALSE(run(manager->commandClearLayerAsync("doc", "middle")));
  EXPECT_EQ(manager->redoListLength(), 1);
  EXPECT_EQ(manager->undoListLength(), 0);
}

TEST_F(StructureCommandsTest, MergingALayerDownEndsTheHistory) {
  // Puts an entry into the history first, so that the empty undo list after the merge shows both
  // that older steps were dropped and that the merge itself cannot be undone.
  ASSERT_TRUE(run(manager->commandDeleteLayerAsync("doc", structureLayer("top", 2))));
  ASSERT_TRUE(run(manager->commandMergeLayerDownAsync("doc", "middle")));
  EXPECT_EQ(layers->merged, QStringList{"middle"});
  EXPECT_EQ(manager->undoListLength(), 0);
  EXPECT_EQ(manager->redoListLength(), 0);
}

TEST_F(StructureCommandsTest, DeletingAnOutlineEntryAndUndoingBringsBackItsSubtree) {
  outlines->entries = {outline("a"), outline("b", "a"), outline("c", "b"), outline("d")};
  ASSERT_TRUE(run(manager->commandDeleteStudyDocumentOutlineAsync(outline("a"))));
  EXPECT_EQ(outlines->ids(), QStringList{"d"});
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  // The entries return behind "d" because the fake appends them, with parents still ahead of their
  // children.
  EXPECT_EQ(outlines->ids(), (QStringList{"d", "a", "b", "c"}));
  // The fake finds no subtree for this id and reports failure, which the manager passes on.
  EXPECT_FALSE(run(manager->commandDeleteStudyDocumentOutlineAsync(outline("unknown"))));
}

TEST_F(StructureCommandsTest, BookmarksAndOutlineEntriesAddedAreTakenBackByUndo) {
  StudyDocumentBookmark bookmark;
  bookmark.id = "mark";
  ASSERT_TRUE(run(manager->commandAddStudyDocumentBookmarkAsync(bookmark)));
  ASSERT_TRUE(run(manager->commandAddStudyDocumentOutlineAsync(outline("entry"))));
  // Undo works backwards: the first call takes back the outline entry, the second the bookmark.
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_TRUE(bookmarks->ids.isEmpty());
  EXPECT_TRUE(outlines->entries.empty());
  // Redo starts with the step undone last, so the bookmark returns while the outline entry stays
  // away.
  ASSERT_TRUE(run(manager->commandRedoAsync()));
  EXPECT_EQ(bookmarks->ids, QStringList{"mark"});
  ASSERT_TRUE(run(manager->commandDeleteStudyDocumentBookmarkAsync(bookmark)));
  EXPECT_FALSE(run(manager->commandDeleteStudyDocumentBookmarkAsync(bookmark)));
}

TEST_F(StructureCommandsTest, InsertingNoPagesIsRefused) {
  // The last list is empty, so the call is refused before anything reaches the history.
  EXPECT_FALSE(run(manager->commandInsertPagesAsync(StudyDocument{}, {"p1"}, {})));
  EXPECT_EQ(manager->undoListLength(), 0);
}

TEST(CommandAddDocumentTest, AddsANewDocumentAndRefusesOneTheSetHolds) {
  // Registered for this test alone; the registration ends with the scope.
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  StudyDocument document;
  document.studysetId = "set";
  document.filePathName = "new.pdf";
  CommandAddDocument added(document);
  EXPECT_TRUE(run(added.excuteAsync()));
  CommandAddDocument again(document);
  EXPECT_FALSE(run(again.excuteAsync()));
  EXPECT_EQ(documents->listed.size(), 1u);
  // The file name is new this time, so the failure comes from the refused write and not from the
  // check for a document already in the set.
  documents->refuseWrites = true;
  document.filePathName = "refused.pdf";
  CommandAddDocument refused(document);
  EXPECT_FALSE(run(refused.excuteAsync()));
}

}  // namespace
