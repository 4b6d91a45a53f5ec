/*
 * Covers how the layers of a document or canvas scope are loaded, ordered, edited, merged and
 * removed, with the in-memory list checked against the DocumentLayers table. Index 0 is the top
 * layer, and indices are expected to run without gaps after a write. Many cases make the database
 * or a fake collaborator refuse a write halfway, then check that rows, list and content are back
 * as they were. The store reaches strokes, objects, tapes and documents through callbacks, so a
 * case can change those before or between calls.
 */
#include "controllers/document_layer_store.h"

#include "app/database/repos_test_fixture.h"
#include "app/pages/command/fake_draw_object_controller.h"
#include "app/pages/command/fake_tape_controller.h"
#include "controllers/draw_controller.h"
#include "support/fake_document_controller.h"
#include "support/test_strokes.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

const QString kDoc = QStringLiteral("a.pdf");

// The times grow with sortIndex, and the name is the prefix 图层 followed by the id. An id of "1"
// therefore yields 图层1, which the naming case relies on.
DocumentLayer layer(const QString& id, qint64 sortIndex, bool locked = false, bool visible = true) {
  return {.id = id,
          .studySetId = "set",
          .filePathName = kDoc,
          .name = "图层" + id,
          .sortIndex = sortIndex,
          .isVisible = visible,
          .isLocked = locked,
          .creationTime = QDateTime::fromMSecsSinceEpoch(1000 + sortIndex),
          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000 + sortIndex)};
}

QStringList idsOf(const std::vector<DocumentLayer>& layers) {
  QStringList ids;
  for (const auto& l : layers) ids << l.id;
  return ids;
}

// Parses with milliseconds, which the merge case needs because it checks steps of 1 ms.
QDateTime at(const QString& time) { return QDateTime::fromString("2026-01-05T" + time, Qt::ISODateWithMs); }

class DocumentLayerStoreTest : public ReposTest {
 protected:
  // The callbacks capture the fixture and read its members when called, so they see later changes,
  // but the store must not use them after the fixture is gone. Each store starts with nothing
  // loaded, while rows and workspace state carry over from an earlier one.
  std::shared_ptr<DocumentLayerStore> makeStore() {
    return std::make_shared<DocumentLayerStore>(
        StudySet{.id = "set", .name = "set", .dir = "set"},
        DocumentLayerStore::Collaborators{
            .drawController = [this] { return strokes; },
            .drawObjectController = [this] { return objects; },
            .tapeController = [this] { return tapes; },
            // A copy: a coroutine's co_return may move from what it names.
            .documents = [this]() -> QCoro::Task<std::vector<StudyDocument>> {
              co_return std::vector<StudyDocument>(documents);
            },
            .refreshDocument = [this](const QString& key) { refreshed << key; }});
  }
  // Writes to the table only, so a store sees these layers once it loads the scope.
  void storeRows(std::initializer_list<DocumentLayer> layers) {
    for (const auto& l : layers) ASSERT_TRUE(run(DocumentLayerRepos().insertAsync(l, *database())));
  }
  // id:sortIndex of the stored rows, in stored order.
  QStringList rows() {
    QStringList found;
    for (const auto& row : query("SELECT id, sortIndex FROM DocumentLayers ORDER BY sortIndex, id")) {
      found << QString::fromStdString(row["id"].get<std::string>()) + ":" + QString::number(row["sortIndex"].get<qint64>());
    }
    return found;
  }
  // The argument is both the SQL event and the end of the trigger's name, so the UPDATE trigger is
  // dropped as refuse_UPDATE. RAISE(ABORT) undoes just the failing statement, so statements that
  // ran before it must be rolled back by the code under test.
  void refuse(const QString& what) {
    execute("CREATE TRIGGER refuse_" + what + " BEFORE " + what + " ON DocumentLayers BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // Goes through the real draw controller, so the stroke is in the DrawPaths table, where the
  // merge cases look for it.
  void addStroke(const QString& id, const QString& layerId, const QDateTime& updated) {
    auto stroke = std::make_shared<DrawPath>(
        tk::test::makeStroke({.id = id, .filePathName = kDoc}).copyWith({.layerId = layerId, .lastUpdateTime = updated}));
    ASSERT_TRUE(run(strokes->addPathAsync(kDoc, {stroke})));
  }

  std::shared_ptr<DrawController> strokes = std::make_shared<DrawController>(StudySet{.id = "set", .name = "set", .dir = "set"});
  std::shared_ptr<FakeDrawObjectController> objects = std::make_shared<FakeDrawObjectController>();
  std::shared_ptr<FakeTapeController> tapes = std::make_shared<FakeTapeController>();
  std::vector<StudyDocument> documents;
  QStringList refreshed;
};

TEST_F(DocumentLayerStoreTest, AScopeWithoutLayersGetsItsDefaultLayerOnceAndItBecomesActive) {
  struct Case {
    QString scope;
    QString expectedIdPrefix;
  };
  // A document's default layer gets an id that is not fixed, so its empty prefix matches whatever
  // comes. A mind map's default layer has an id derived from the scope, which is compared in full.
  for (const Case& c : {Case{kDoc, ""}, Case{"mindmap::m1", "mindmap-layer::m1"}}) {
    const auto store = makeStore();
    run(store->ensureLayersLoadedAsync(c.scope));
    // Loading a second time must find the layer made by the first call, or the count below would
    // be 2.
    run(store->ensureLayersLoadedAsync(c.scope));
    const auto& layers = store->getLayers(c.scope);
    ASSERT_EQ(layers.size(), 1u) << c.scope.toStdString();
    EXPECT_EQ(layers[0].name, "图层1");
    EXPECT_TRUE(layers[0].id.startsWith(c.expectedIdPrefix));
    if (!c.expectedIdPrefix.isEmpty()) EXPECT_EQ(layers[0].id, c.expectedIdPrefix);
    EXPECT_TRUE(store->isCurrentLayer(c.scope, layers[0].id));
    EXPECT_EQ(query("SELECT COUNT(*) AS n FROM DocumentLayers WHERE filePathName = ?", {c.scope.toStdString()})
                  .front()["n"]
                  .get<qint64>(),
              1);
  }
  // The active layer is kept in the set's workspace state for the next visit.
  EXPECT_TRUE(makeStore()->getCurrentLayer(kDoc) == std::nullopt) << "not loaded yet";
  const auto reopened = makeStore();
  run(reopened->ensureLayersLoadedAsync(kDoc));
  EXPECT_TRUE(reopened->isCurrentLayer(kDoc, reopened->getLayers(kDoc)[0].id));
}

TEST_F(DocumentLayerStoreTest, TheWorkspacesDocumentsGetTheirLayersOnceItsListHasLoaded) {
  auto workspace = std::make_shared<FakeDocumentController>();
  // The list stays empty until this hook runs, so a store that read it too early would find no
  // document and create no layer.
  workspace->onInit = [list = &workspace->listed] { *list = {StudyDocument{.filePathName = kDoc}}; };
  tk::Container::instance().put<DocumentController>(workspace);
  // Built without collaborators, so this store has to find the document controller through the
  // container.
  const auto store = std::make_shared<DocumentLayerStore>(StudySet{.id = "set", .name = "set", .dir = "set"});
  run(store->loadCurrentDocumentsAsync());
  tk::Container::instance().remove<DocumentController>(true);
  EXPECT_EQ(store->getLayers(kDoc).size(), 1u);
}

TEST_F(DocumentLayerStoreTest, StoredOrderIsRenumberedAndAStaleActiveLayerIsReplaced) {
  // The gaps are deliberate: indices 0, 3 and 7 become 0, 1 and 2 in memory, while the rows keep
  // their values because loading alone writes no new index.
  storeRows({layer("locked", 0, true), layer("b", 3), layer("c", 7)});
  const auto store = makeStore();
  run(store->ensureLayersLoadedAsync(kDoc));
  const auto& layers = store->getLayers(kDoc);
  EXPECT_EQ(idsOf(layers), QStringList({"locked", "b", "c"}));
  EXPECT_EQ(layers[2].sortIndex, 2);
  // Painting runs from the bottom layer to the top one, the reverse of the list, so that the top
  // layer is drawn last and covers the others.
  EXPECT_EQ(idsOf(store->getLayersForPaint(kDoc)), QStringList({"c", "b", "locked"}));
  EXPECT_TRUE(store->isCurrentLayer(kDoc, "b")) << "the first unlocked layer";
  EXPECT_EQ(rows(), QStringList({"locked:0", "b:3", "c:7"})) << "rows keep their indices until a write";
}

TEST_F(DocumentLayerStoreTest, AddingNamesTheFirstFreeNumberPutsItOnTopAndMakesItCurrent) {
  // The names are 图层1 and 图层3, so 2 is the lowest free number. Counting the layers and adding one
  // would give 3, which is taken.
  storeRows({layer("1", 0), layer("3", 1)});
  const auto store = makeStore();
  const auto added = run(store->addLayerAsync(kDoc));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->name, "图层2");
  EXPECT_EQ(idsOf(store->getLayers(kDoc)).front(), added->id);
  EXPECT_TRUE(store->isCurrentLayer(kDoc, added->id));
  EXPECT_EQ(rows(), QStringList({added->id + ":0", "1:1", "3:2"}));
  EXPECT_EQ(refreshed, QStringList{kDoc});

  // Making room for a new top layer shifts the existing rows down by one. When the insert is then
  // refused, that shift must be undone too, or the table would have no row at index 0.
  refuse("INSERT");
  const qint64 revision = store->layerRevision.value();
  EXPECT_FALSE(run(store->addLayerAsync(kDoc)));
  EXPECT_EQ(rows(), QStringList({added->id + ":0", "1:1", "3:2"})) << "the shifted rows are put back";
  EXPECT_EQ(store->getLayers(kDoc).size(), 3u);
  EXPECT_EQ(store->layerRevision.value(), revision);
}

TEST_F(DocumentLayerStoreTest, TheEditGuardTellsWhyTheCurrentLayerRefusesEdits) {
  struct Case {
    bool visible;
    bool locked;
    CurrentLayerEditState state;
    std::optional<QString> hint;
  };
  // Hidden wins over locked: a layer that is both reports the hidden state and its hint, so the
  // user is told first to show it.
  const Case cases[] = {{true, false, CurrentLayerEditState::ready, std::nullopt},
                        {true, true, CurrentLayerEditState::locked, "当前图层已锁定"},
                        {false, false, CurrentLayerEditState::hidden, "当前图层已被隐藏"},
                        {false, true, CurrentLayerEditState::hidden, "当前图层已被隐藏"}};
  storeRows({layer("a", 0)});
  const auto store = makeStore();
  EXPECT_EQ(store->getCurrentLayerEditGuard(kDoc).state, CurrentLayerEditState::unavailable);
  EXPECT_FALSE(store->requireWritableLayerId(kDoc));
  EXPECT_FALSE(store->interactionHint.value()) << "nothing to say for a scope without layers";
  run(store->ensureLayersLoadedAsync(kDoc));
  for (const Case& c : cases) {
    ASSERT_TRUE(run(store->setLayerVisibleAsync(kDoc, "a", c.visible)));
    ASSERT_TRUE(run(store->setLayerLockedAsync(kDoc, "a", c.locked)));
    // Removes the hint left by the previous case or by the setters, so the message compared below
    // belongs to this case alone.
    store->clearInteractionHint();
    EXPECT_EQ(store->getCurrentLayerEditGuard(kDoc).state, c.state);
    const auto writable = store->requireWritableLayerId(kDoc);
    EXPECT_EQ(writable.has_value(), c.state == CurrentLayerEditState::ready);
    EXPECT_EQ(store->interactionHint.value() ? std::optional(store->interactionHint.value()->message) : std::nullopt,
              c.hint);
  }
  // An id the store does not know counts as visible and unlocked.
  EXPECT_TRUE(store->isLayerVisible("unknown"));
  EXPECT_FALSE(store->isLayerLocked("unknown"));
}

TEST_F(DocumentLayerStoreTest, RenameStoresTrimmedNamesAndRefusesWhatItMustNotStore) {
  storeRows({layer("a", 0), layer("locked", 1, true)});
  const auto store = makeStore();
  struct Case {
    QString id;
    QString name;
    bool stored;
  };
  // The order of the cases matters. The first stores the trimmed name 笔记, so the third asks for
  // the name the layer already has and is refused as no change. Blank names, locked layers and
  // unknown ids are refused too.
  for (const Case& c : {Case{"a", "  笔记  ", true}, Case{"a", "   ", false}, Case{"a", "笔记", false},
                        Case{"locked", "新名", false}, Case{"missing", "新名", false}}) {
    EXPECT_EQ(run(store->renameLayerAsync(kDoc, c.id, c.name)), c.stored) << c.name.toStdString();
  }
  EXPECT_EQ(store->getLayerById(kDoc, "a")->name, "笔记");
  EXPECT_EQ(query("SELECT name FROM DocumentLayers WHERE id = 'a'").front()["name"], "笔记");
}

TEST_F(DocumentLayerStoreTest, DeletionChangesMemoryOnlyAfterItsRowsAreWritten) {
  storeRows({layer("top", 0), layer("current", 1), layer("lockedBelow", 2, true), layer("bottom", 3)});
  const auto store = makeStore();
  ASSERT_TRUE(run(store->setCurrentLayerAsync(kDoc, "current")));

  // Removing "current" means renumbering the rows beneath it, lockedBelow from 2 to 1 and bottom
  // from 3 to 2. With updates refused, the delete itself has to be taken back as well.
  refuse("UPDATE");
  EXPECT_FALSE(run(store->deleteLayerSnapshotAsync(kDoc, "current")));
  EXPECT_EQ(idsOf(store->getLayers(kDoc)), QStringList({"top", "current", "lockedBelow", "bottom"}));
  EXPECT_EQ(rows(), QStringList({"top:0", "current:1", "lockedBelow:2", "bottom:3"})) << "the deleted row is back";
  EXPECT_TRUE(store->isCurrentLayer(kDoc, "current"));

  execute("DROP TRIGGER refuse_UPDATE");
  // Copied before the delete, because the store no longer has the layer afterwards. The copy still
  // carries sortIndex 1, which puts it back in second place when it is inserted again.
  const DocumentLayer deleted = *store->getLayerById(kDoc, "current");
  ASSERT_TRUE(run(store->deleteLayerSnapshotAsync(kDoc, "current")));
  EXPECT_EQ(idsOf(store->getLayers(kDoc)), QStringList({"top", "lockedBelow", "bottom"}));
  EXPECT_TRUE(store->isCurrentLayer(kDoc, "bottom")) << "the nearest unlocked layer below";
  EXPECT_EQ(rows(), QStringList({"top:0", "lockedBelow:1", "bottom:2"}));

  ASSERT_TRUE(run(store->insertLayerSnapshotAsync(kDoc, deleted)));
  EXPECT_EQ(idsOf(store->getLayers(kDoc)), QStringList({"top", "current", "lockedBelow", "bottom"}));
  EXPECT_EQ(rows(), QStringList({"top:0", "current:1", "lockedBelow:2", "bottom:3"}));

  // The locked layer is deleted here too, so a lock does not stop this call. What stops it is
  // being the last layer of the scope.
  for (const QString& id : {"top", "current", "lockedBelow"}) ASSERT_TRUE(run(store->deleteLayerSnapshotAsync(kDoc, id)));
  EXPECT_FALSE(run(store->deleteLayerSnapshotAsync(kDoc, "bottom"))) << "the only layer stays";
  EXPECT_FALSE(store->canDeleteLayer(kDoc, "bottom"));
}

TEST_F(DocumentLayerStoreTest, ReorderingNeedsEveryLayerOfTheScopeOnce) {
  storeRows({layer("a", 0), layer("b", 1), layer("c", 2)});
  const auto store = makeStore();
  // The three lists are one too short, one with an unknown id, and one that repeats a and so lacks
  // c. The last two have the right length, so checking the size alone would let them through.
  for (const QStringList& refused : {QStringList{"b", "a"}, QStringList{"b", "a", "x"}, QStringList{"a", "a", "b"}}) {
    EXPECT_FALSE(run(store->reorderLayersAsync(kDoc, refused))) << refused.join(",").toStdString();
  }
  ASSERT_TRUE(run(store->reorderLayersAsync(kDoc, {"c", "a", "b"})));
  EXPECT_EQ(rows(), QStringList({"c:0", "a:1", "b:2"}));
  // The timestamp serves as a trace of writing: if the repeated order were stored again, the row
  // would get a new lastUpdateTime.
  const auto stamped = query("SELECT lastUpdateTime FROM DocumentLayers WHERE id = 'a'").front()["lastUpdateTime"];
  ASSERT_TRUE(run(store->reorderLayersAsync(kDoc, {"c", "a", "b"})));
  EXPECT_EQ(query("SELECT lastUpdateTime FROM DocumentLayers WHERE id = 'a'").front()["lastUpdateTime"], stamped)
      << "the same order again writes nothing";
}

TEST_F(DocumentLayerStoreTest, MergingMovesContentAfterTheTargetsNewestItemAndDeletesTheLayer) {
  storeRows({layer("source", 0), layer("target", 1)});
  // Both source strokes are older than the target's stroke at 11:00:00.000. After the merge they
  // carry .001 and .002, so they follow the target's content and keep their own order, though the
  // five seconds between them shrink to 1 ms.
  addStroke("s1", "source", at("10:00:00.000"));
  addStroke("s2", "source", at("10:00:05.000"));
  addStroke("t1", "target", at("11:00:00.000"));
  const auto store = makeStore();
  ASSERT_TRUE(run(store->mergeLayerDownAsync(kDoc, "source")));
  EXPECT_EQ(idsOf(store->getLayers(kDoc)), QStringList{"target"});
  EXPECT_TRUE(store->isCurrentLayer(kDoc, "target"));
  const auto moved = query("SELECT id, layerId, lastUpdateTime FROM DrawPaths WHERE id IN ('s1', 's2') ORDER BY id");
  ASSERT_EQ(moved.size(), 2u);
  for (std::size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(moved[i]["layerId"], "target");
    // Read through DrawPath::fromMap, so the check compares points in time and does not depend on
    // how the column writes them.
    EXPECT_EQ(DrawPath::fromMap(query("SELECT * FROM DrawPaths WHERE id = ?", {moved[i]["id"].get<std::string>()}).front()).lastUpdateTime,
              at(i == 0 ? "11:00:00.001" : "11:00:00.002"));
  }
  EXPECT_EQ(rows(), QStringList{"target:0"});
}

TEST_F(DocumentLayerStoreTest, AFailedMergeLeavesContentAndLayersAsTheyWere) {
  storeRows({layer("source", 0), layer("target", 1), layer("lockedBottom", 2, true)});
  addStroke("s1", "source", at("10:00:00.000"));
  objects->objects.push_back(TextOrPictureInfo::fromData({.id = "o1",
                                                          .studySetId = "set",
                                                          .filePathName = kDoc,
                                                          .layerId = "source",
                                                          .type = EDrawType::picture,
                                                          .data = "pictures/p.png"}));
  // The picture on the source layer cannot be moved now, so the merge fails after the stroke has
  // already changed layer.
  objects->refuseWrites = true;
  const auto store = makeStore();
  EXPECT_FALSE(run(store->mergeLayerDownAsync(kDoc, "source")));
  EXPECT_EQ(query("SELECT layerId FROM DrawPaths WHERE id = 's1'").front()["layerId"], "source")
      << "the strokes already moved are put back";
  EXPECT_EQ(idsOf(store->getLayers(kDoc)), QStringList({"source", "target", "lockedBottom"}));

  objects->refuseWrites = false;
  // This time the strokes and the object can move and the failure comes at the last step, removing
  // the source row. Both kinds of content must then return to the source layer.
  refuse("DELETE");
  EXPECT_FALSE(run(store->mergeLayerDownAsync(kDoc, "source")));
  EXPECT_EQ(query("SELECT layerId FROM DrawPaths WHERE id = 's1'").front()["layerId"], "source");
  EXPECT_EQ(objects->objects.front().layerId, "source");
  EXPECT_EQ(rows(), QStringList({"source:0", "target:1", "lockedBottom:2"}));

  // The layer directly below decides: target sits right above lockedBottom, so it cannot be merged
  // even though it is unlocked itself.
  EXPECT_FALSE(run(store->mergeLayerDownAsync(kDoc, "target"))) << "onto a locked layer";
  EXPECT_FALSE(store->canMergeLayerDown(kDoc, "target"));
  EXPECT_FALSE(store->getMergeTarget(kDoc, "lockedBottom")) << "the bottom layer has none";
}

TEST_F(DocumentLayerStoreTest, ReloadBringsBackDocumentsAndOpenCanvasScopesWithoutInventingCanvasLayers) {
  documents = {StudyDocument{.studysetId = "set", .filePathName = kDoc, .aliasName = "a", .type = DocumentType::pdf,
                             .kuotuLeft = 0, .kuotuRight = 0}};
  const auto store = makeStore();
  // The scope is registered twice and released once, and another is released without ever being
  // registered. Neither may disturb the reload.
  store->registerActiveCanvasScope("__card_canvas__c.canvas");
  store->registerActiveCanvasScope("__card_canvas__c.canvas");
  store->unregisterActiveCanvasScope("__card_canvas__c.canvas");
  store->unregisterActiveCanvasScope("never.canvas");
  run(store->reloadAsync());
  EXPECT_EQ(store->getLayers(kDoc).size(), 1u);
  // Unlike ensureLayersLoadedAsync, a reload leaves a canvas scope without layers empty. The
  // single row counted below is the default layer of the document.
  EXPECT_TRUE(store->getLayers("__card_canvas__c.canvas").empty());
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM DocumentLayers").front()["n"].get<qint64>(), 1);
}

}  // namespace
