/*
 * Runs the mind map controller against a database and a fake card controller, from loading and
 * editing the tree to drop targets, the stored view and picture loading. Most tests insert rows,
 * load them with initAsync, act, and then compare the nodes in memory with the rows left in the
 * tables. Failures come from triggers on the tables themselves, so rollback and the repair of
 * memory are both exercised. The derived fixtures prepare a column of siblings, a stored view row,
 * or cards with pictures and a fake decoder.
 */
#include "controllers/mind_map_controller_impl.h"

#include "database/repos/study_visual_info_repos.h"
#include "base/state_error.h"

#include "mind_map_controller_fixture.h"
#include "support/eventually.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mind_map_controller_test {

using tk::test::run;

// The first load has no map to show and tries to insert one. With the insert refused it throws and
// leaves no row, and the same controller can load again once the insert is allowed. A second
// controller then finds the row and adds none.
TEST_F(MindMapControllerImplTest, ASetWithoutMapsGetsOneMasterMapOnceAndAFailedInsertFailsTheLoadUntilRetried) {
  refuse("INSERT", "MindMaps");
  EXPECT_ANY_THROW(run(maps->initAsync()));
  EXPECT_TRUE(query("SELECT id FROM MindMaps").empty());
  allow("INSERT", "MindMaps");
  run(maps->initAsync());
  const auto rows = query("SELECT name, isMaster FROM MindMaps");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("name").get<std::string>(), "主脑图");
  EXPECT_EQ(rows[0].at("isMaster").get<qint64>(), 1);
  ASSERT_TRUE(maps->currentMindmap);
  EXPECT_TRUE(maps->nodes().empty());

  auto again = makeMaps();
  run(again->initAsync());
  EXPECT_EQ(query("SELECT id FROM MindMaps").size(), 1u);
}

// The parent "gone" has no row, so the orphan becomes a second tree at 300,400. Children are
// placed by the layout, which is why the stored 999,999 of b must not survive. The row of a is
// inserted after b but has the lower sort index, so it comes first.
TEST_F(MindMapControllerImplTest, OrphanRowsLoadAsRootsAtTheirStoredPositionsAndChildrenInOrder) {
  insertMap("map");
  insertNode("root", std::nullopt, 1, 100, 200);
  insertNode("b", "root", 2, 999, 999);
  insertNode("a", "root", 1);
  insertNode("orphan", "gone", 1, 300, 400);
  run(maps->initAsync());
  ASSERT_EQ(maps->nodeTrees.size(), 2u);
  EXPECT_EQ(at("orphan")->position, QPointF(300, 400));
  EXPECT_EQ(at("root")->position, QPointF(100, 200));
  ASSERT_EQ(at("root")->children.size(), 2u);
  EXPECT_EQ(at("root")->children.front()->id(), "a");
  EXPECT_NE(at("b")->position, QPointF(999, 999));
  // Missing cards still measure to a card.
  EXPECT_GT(at("a")->height, 2 * at("a")->borderWidth);
}

TEST_F(MindMapControllerImplTest, AddingUnderAParentWritesTheSubtreeInOneTransaction) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  run(maps->initAsync());
  auto child = newNode("child");
  auto grandChild = newNode("grand");
  // The grandchild hangs below the child before either is in the map, with 7 as its sort index.
  child->addChild(child, grandChild, 7);

  // Refuses just the deeper row. The child's own insert can already have gone through by then, so
  // an empty result proves that the whole subtree was rolled back.
  refuse("INSERT", "MindMapNodes", "NEW.id = 'grand'");
  EXPECT_FALSE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
  EXPECT_EQ(nodeRows(), QStringList{"root<:1"});
  EXPECT_TRUE(at("root")->children.empty());
  EXPECT_FALSE(maps->nodes().contains("child"));
  EXPECT_TRUE(messages.contains("insert child transaction failed"));

  allow("INSERT", "MindMapNodes");
  // The retry uses the same objects, so the failed attempt must have left the subtree intact: the
  // child is stored with the 5 given here and the grandchild keeps its 7.
  EXPECT_TRUE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
  EXPECT_EQ(nodeRows(), (QStringList{"child<root:5", "grand<child:7", "root<:1"}));
  EXPECT_EQ(maps->nodeTrees.size(), 1u);
  // The same ids again are refused without a write.
  EXPECT_FALSE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
}

// No map is inserted, so the load creates the master map that the new root goes into. The reload
// then takes the position from the database and not from the node built here.
TEST_F(MindMapControllerImplTest, ANewRootReappearsAtItsPositionAfterAReload) {
  run(maps->initAsync());
  auto root = newNode("root");
  EXPECT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, root, 40, 60, std::nullopt)));
  run(maps->reloadAsync());
  EXPECT_EQ(at("root")->position, QPointF(40, 60));
}

TEST_F(MindMapControllerImplTest, MovingToTheEndRenumbersTheSiblingsAndKeepsTheOldNumbers) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  insertNode("a", "root", 10);
  insertNode("b", "root", 20);
  insertNode("loose", std::nullopt, 1, 500, 500);
  run(maps->initAsync());
  // Taken before the move as a lower bound, because the new sort indexes start from the current
  // time in milliseconds.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  // The arguments are the new parent, the moved node and its sort index. Without an index the
  // siblings are renumbered in steps of 1000, so a gets some time T and b gets T + 1000.
  EXPECT_TRUE(run(maps->moveNoteToAsync(at("root"), at("loose"), std::nullopt, {.childInsertIndex = 2})));
  EXPECT_EQ(maps->nodeTrees.size(), 1u);
  const auto& children = at("root")->children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children.back()->id(), "loose");
  EXPECT_GE(children[0]->record.sortIndex, before);
  EXPECT_EQ(children[1]->record.sortIndex, children[0]->record.sortIndex + 1000);
  // The numbers from before the renumbering stay readable after the move: 10 for a and 20 for b.
  const auto snapshot = maps->lastMoveSortIndexSnapshot();
  std::map<QString, qint64> old;
  for (const auto& [node, sortIndex] : snapshot) old[node->id()] = sortIndex;
  EXPECT_EQ(old.at("a"), 10);
  EXPECT_EQ(old.at("b"), 20);
  const auto rows = nodeRows();
  EXPECT_TRUE(rows.filter("loose<root:").size() == 1) << rows.join(' ').toStdString();

  // Under its own descendant, and a root to the root level: refused.
  EXPECT_FALSE(run(maps->moveNoteToAsync(at("a"), at("root"), std::nullopt, {})));
  EXPECT_TRUE(messages.contains("target is source descendant"));
  EXPECT_FALSE(run(maps->moveNoteToAsync(nullptr, at("root"), std::nullopt, {})));
  EXPECT_TRUE(messages.contains("source is already root and targetParent is null"));
}

TEST_F(MindMapControllerImplTest, AFailedMovePutsTheNodeBackAtItsPlace) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  insertNode("a", "root", 10);
  insertNode("b", "root", 20);
  insertNode("other", std::nullopt, 1, 300, 0);
  run(maps->initAsync());
  // Only the moved node's row is refused. Memory and rows must both end as they began, with
  // "other" still a root and a still at 10.
  refuse("UPDATE", "MindMapNodes", "NEW.id = 'other'");
  EXPECT_FALSE(run(maps->moveNoteToAsync(at("other"), at("a"), 5, {})));
  ASSERT_EQ(at("root")->children.size(), 2u);
  EXPECT_EQ(at("root")->children.front()->id(), "a");
  EXPECT_EQ(at("a")->record.sortIndex, 10);
  EXPECT_TRUE(at("other")->children.empty());
  EXPECT_EQ(nodeRows(), (QStringList{"a<root:10", "b<root:20", "other<:1", "root<:1"}));
}

TEST_F(MindMapControllerImplTest, AFailedChildDeleteLeavesTheNodeAtItsPlaceAndARootDeleteDropsItsTree) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  insertNode("a", "root", 10);
  insertNode("b", "root", 20);
  run(maps->initAsync());
  // Refuses the row of a alone, so the later delete of the root would fail as well if the trigger
  // were not dropped first.
  refuse("DELETE", "MindMapNodes", "OLD.id = 'a'");
  EXPECT_FALSE(run(maps->deleteNodeAndChildrentAsync(at("a"))));
  EXPECT_EQ(at("root")->children.front()->id(), "a");
  EXPECT_EQ(nodeRows().size(), 3);
  allow("DELETE", "MindMapNodes");
  // Deleting the root takes both children along, so no tree and no row is left.
  EXPECT_TRUE(run(maps->deleteNodeAndChildrentAsync(at("root"))));
  EXPECT_TRUE(maps->nodeTrees.empty());
  EXPECT_TRUE(nodeRows().isEmpty());
}

TEST_F(MindMapControllerImplTest, BranchStyleShowsAtOnceAndIsPutBackWhenItsWriteFails) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  insertNode("a", "root", 10);
  run(maps->initAsync());
  // Stores a first style, so that the refused change below has a known value to fall back to.
  EXPECT_TRUE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::tree1)));
  refuse("UPDATE", "MindMapNodes");
  EXPECT_FALSE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::frame)));
  EXPECT_EQ(at("root")->record.branchStyle, BranchStyle::tree1);
  // The frame rectangle belongs to the frame style and has to vanish together with the style that
  // was put back.
  EXPECT_FALSE(at("root")->frameRect);
  allow("UPDATE", "MindMapNodes");
  EXPECT_TRUE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::frame)));
  EXPECT_TRUE(at("root")->frameRect);
  // The frame style is stored as the number 1.
  EXPECT_EQ(query("SELECT branchStyle FROM MindMapNodes WHERE id = 'root'")[0].at("branchStyle").get<qint64>(), 1);
}

// Selecting a node also selects its card's extract when there is exactly one. Card one has c1,
// which gives one call; card two has c2 and c3, so the count stays at one.
TEST_F(MindMapControllerImplTest, SelectingANodeSelectsItsOnlyExtractAndNothingForSeveral) {
  cards->addCard("card-one", {"c1"});
  cards->addCard("card-two", {"c2", "c3"});
  insertMap("map");
  insertNode("one", std::nullopt, 1);
  insertNode("two", std::nullopt, 2, 300, 0);
  run(maps->initAsync());
  maps->selectNode("one");
  EXPECT_TRUE(at("one")->isSelected);
  EXPECT_EQ(cards->calls.filter("select:"), QStringList{"select:c1"});
  maps->selectNode("two");
  EXPECT_FALSE(at("one")->isSelected);
  EXPECT_EQ(cards->calls.filter("select:").size(), 1);
  // A card id that no node carries clears the selection.
  maps->selectNodeByCardId("card-none");
  EXPECT_FALSE(maps->selectedNode);
  maps->selectNodeByCardId("card-one");
  EXPECT_EQ(maps->selectedNode, at("one"));
  // Selecting through the card id marks the node but does not select the extract again, so the
  // count is still one.
  EXPECT_EQ(cards->calls.filter("select:").size(), 1);
}

// With no viewport size there is no visible area to place a node in, so the first node is centred
// on x = 1500 and the next ones step away from it.
TEST_F(MindMapControllerImplTest, NewCardNodesStepDownAStaircaseBeforeTheViewIsMeasured) {
  run(maps->initAsync());
  const auto card = cards->addCard("card-first", {"x"});
  auto first = maps->buildCardMindNode(*card);
  const QPointF at1 = maps->calculateNewCardNodePosition(*first, *card);
  EXPECT_NEAR(at1.x(), 1500 - first->width() / 2, 1e-9);
  // The node has to be in the map before the second position is asked for, as that position is
  // worked out from it.
  ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, first, at1.x(), at1.y(), std::nullopt)));
  auto second = maps->buildCardMindNode(*card);
  const QPointF at2 = maps->calculateNewCardNodePosition(*second, *card);
  EXPECT_NEAR(at2.x(), first->rect().left() + 20, 1e-9);
  // A position's y is the middle of the node, so half the height is taken off to get the top edge.
  // If the first node ends at 100 and the second is 40 high, its top is at 120 and its y is 140.
  EXPECT_NEAR(at2.y() - second->height / 2, first->rect().bottom() + 20, 1e-9);
}

TEST_F(MindMapControllerImplTest, ViewportOperations) {
  run(maps->initAsync());
  // Without a viewport size there is no visible area to report.
  EXPECT_FALSE(maps->viewPortCanvasRect());
  maps->viewportSize = QSizeF(800, 600);
  // A rectangle without size would call for an endless zoom, so the scale stops at maxScale.
  // Viewport width divided by visible canvas width gives the scale.
  maps->focusViewPortOnRect(QRectF(100, 100, 0, 0));
  EXPECT_NEAR(maps->viewPortCanvasRect()->center().x(), 100, 1e-3);
  EXPECT_NEAR(800 / maps->viewPortCanvasRect()->width(), MindMapControllerImpl::maxScale, 1e-3);
  // At scale 2 the 800 by 600 viewport shows 400 by 300 of the canvas around the origin, so the
  // small rectangle below is already in view and the transform must stay exactly as it is.
  maps->focusViewPortOn(QPointF(0, 0), 2);
  const QTransform before = maps->transformationController.value();
  maps->comfirmVisual(QRectF(-10, -10, 20, 20));
  EXPECT_EQ(maps->transformationController.value(), before);
  maps->comfirmVisual(QRectF(0, 0, 1000, 10));
  // The wide rectangle does not fit and the view zooms out. Its 1000 units fill 752 of the 800
  // pixels, leaving 48 as margin, so about 1063.8 units are visible.
  EXPECT_NEAR(maps->viewPortCanvasRect()->width(), 1000 * 800 / 752.0, 1e-2);
}


TEST_F(MindMapControllerImplTest, ACanvasOpensOnlyOnAMapOfTheLoadedSet) {
  insertMap("map");
  EXPECT_NO_THROW(run(maps->ensureParentCapabilityAsync("mindmap::map", setId)));
  // The refused pairs are an unknown map, the right map with a foreign set, a scope with no map id
  // and a scope of another kind.
  for (const auto& [scope, set] : std::vector<std::pair<QString, QString>>{
           {"mindmap::other", setId}, {"mindmap::map", "another set"}, {"mindmap::", setId}, {"card::map", setId}}) {
    EXPECT_THROW(run(maps->ensureParentCapabilityAsync(scope, set)), StateError) << scope.toStdString();
  }
}

// root with the children a, b and c laid out in one column.
class MindMapDropTargetTest : public MindMapControllerImplTest {
 protected:
  // The siblings get the sort indexes 10, 20 and 30, which leaves whole numbers free between them
  // for a drop.
  void SetUp() override {
    insertMap("map");
    insertNode("root", std::nullopt, 1, 0, 0);
    insertNode("a", "root", 10);
    insertNode("b", "root", 20);
    insertNode("c", "root", 30);
    run(maps->initAsync());
  }
  QPointF above(const QString& id, double by) { return {at(id)->rect().center().x(), at(id)->rect().top() - by}; }
  QPointF below(const QString& id, double by) {
    return {at(id)->rect().center().x(), at(id)->rect().bottom() + by};
  }
  // The point halfway between the two nodes. For a and c this spans b, so the point lies in the
  // area b itself takes up.
  QPointF gap(const QString& upper, const QString& lower) {
    return {at(upper)->rect().center().x(), (at(upper)->rect().bottom() + at(lower)->rect().top()) / 2};
  }
  // Writes a target as parent, sort index and insert index. "root:15:1" means under root with sort
  // index 15 in second place, and "null" means that no number was chosen.
  QString describe(const std::optional<MindMapSiblingDropTarget>& target) {
    if (!target) return "none";
    return target->parent->id() + ":" +
           (target->sortIndex ? QString::number(*target->sortIndex) : QStringLiteral("null")) + ":" +
           QString::number(target->childInsertIndex);
  }
};

TEST_F(MindMapDropTargetTest, SlotsAmongSiblingsSkipThePlacesTheNodeAlreadyHolds) {
  // The cases rely on a column that runs downwards with free space between neighbours.
  ASSERT_LT(at("a")->rect().bottom(), at("b")->rect().top());
  struct Case {
    const char* dragged;
    QPointF point;
    QString expected;
  };
  // The slot above the first sibling reaches 28 units up, so 28 hits and 28.5 misses. Between a
  // and b the new index is the middle of 10 and 20, thus 15. Before the first and after the last
  // sibling no number is given. Insert indexes count without the dragged node: a dropped below c
  // lands at 2, after b and c. Slots next to the node's own place give no target.
  const std::vector<Case> cases{
      {"c", above("a", 28), "root:null:0"},
      {"c", above("a", 28.5), "none"},
      {"c", above("a", 0), "none"},
      {"a", above("b", 10), "none"},
      {"c", gap("a", "b"), "root:15:1"},
      {"b", gap("a", "c"), "none"},
      {"a", below("c", 5), "root:null:2"},
      {"c", below("b", 5), "none"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(describe(maps->findSiblingDropTarget(each.point, *at(each.dragged))), each.expected)
        << each.dragged << " at " << each.point.x() << "," << each.point.y();
  }
  // The root cannot be dropped among its own children.
  EXPECT_EQ(describe(maps->findSiblingDropTarget(above("a", 10), *at("root"))), "none");
  // With 10 and 11 no whole number is left in between, so the place is still found at index 1 but
  // without a sort index. The change is made in memory only, which is enough here.
  at("b")->record.sortIndex = 11;
  EXPECT_EQ(describe(maps->findSiblingDropTarget(gap("a", "b"), *at("c"))), "root:null:1");
}

TEST_F(MindMapDropTargetTest, HitTestsAnswerTheDeepestVisibleNodeAndDragsMoveWholeSubtrees) {
  EXPECT_EQ(maps->checkIsOverNode(at("b")->rect().center()), at("b"));
  EXPECT_EQ(maps->checkIsOverNode(at("root")->rect().center()), at("root"));
  // One unit outside the corner is already a miss.
  EXPECT_FALSE(maps->checkIsOverNode(at("root")->rect().topLeft() - QPointF(1, 1)));
  const auto button = at("root")->branchButtonRect();
  ASSERT_TRUE(button);
  EXPECT_EQ(maps->checkIsOverBranchButton(button->center()), at("root"));
  EXPECT_TRUE(at("root")->isOverDragButton(at("root")->rect().bottomRight()));

  // Set on the record directly, so nothing is written. The hit test has to read the flag at the
  // time of the call, and a folded child can no longer be hit.
  at("root")->record.isCollapsedBranch = true;
  EXPECT_FALSE(maps->checkIsOverNode(at("b")->rect().center()));
  at("root")->record.isCollapsedBranch = false;

  // Copied before the drag, since the move changes the node's own position.
  const QPointF childStart = at("b")->position;
  maps->dragStart(at("root"));
  EXPECT_EQ(maps->draggingNode, at("root"));
  EXPECT_EQ(at("b")->state, NodeState::dragging);
  maps->dragMove(*at("root"), QPointF(5, 7));
  EXPECT_EQ(QPointF(at("b")->position), childStart + QPointF(5, 7));
  // The start position is still where the root stood before the move, not where it was dragged to.
  EXPECT_EQ(maps->dragStartPosition, QPointF(0, 0));
  maps->dragFinished(at("root"));
  EXPECT_FALSE(maps->draggingNode);
  EXPECT_EQ(at("b")->state, NodeState::fixed);
  EXPECT_EQ(maps->findRootNodesInsideRect(at("root")->rect()), std::vector{at("root")});
}

class MindMapViewStateTest : public MindMapControllerImplTest {
 protected:
  // The view row has to be there before the load. Its documentRate of 0.25 serves as a marker to
  // show that saving a view leaves the other column alone.
  void SetUp() override {
    insertMap("map");
    StudyVisualInfoRepos repos;
    ASSERT_TRUE(run(repos.insertAsync(StudyVisualInfo{.id = "v", .studySetId = setId, .documentRate = 0.25})));
    run(maps->initAsync());
  }
  // Writes the column past the controller, so a test can plant text the controller would not
  // produce.
  void store(const QString& text) {
    execute("UPDATE StudyVisualInfos SET mindMapPosition = ?", {text.toStdString()});
  }
  QString stored() {
    const auto rows = query("SELECT mindMapPosition FROM StudyVisualInfos");
    return QString::fromStdString(rows[0].at("mindMapPosition").get<std::string>());
  }
};

TEST_F(MindMapViewStateTest, TheViewIsStoredPerMapWithFractionsAndOnlyItsOwnColumnIsWritten) {
  store(R"({"other":[2.0]})");
  EXPECT_TRUE(run(maps->saveViewMatrixSnapshotAsync(QTransform(2, 0, 0, 2, 30, -40))));
  // The view is stored as the sixteen numbers of a 4 by 4 matrix, column by column: the scale 2 at
  // indexes 0 and 5, the shift 30 and -40 at 12 and 13. The entry of the other map is kept, and
  // whole numbers are written with a fraction.
  EXPECT_EQ(stored(), R"({"other":[2.0],"map":[2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,1.0,0.0,30.0,-40.0,0.0,1.0]})");
  EXPECT_EQ(query("SELECT documentRate FROM StudyVisualInfos")[0].at("documentRate").get<double>(), 0.25);
  EXPECT_TRUE(maps->viewPositioned);

  // A new controller can know the view only from the database, so this checks the reading side as
  // well.
  auto reopened = makeMaps();
  run(reopened->initAsync());
  EXPECT_TRUE(run(reopened->restoreSavedViewStateAsync()));
  EXPECT_EQ(reopened->transformationController.value(), QTransform(2, 0, 0, 2, 30, -40));
}

TEST_F(MindMapViewStateTest, OnlyAUsableStoredViewIsRestoredAndTheOlderBareArrayIsRead) {
  struct Case {
    QString text;
    bool restored;
  };
  // The fifteen numbers after the first one. With 1.0 in front they make a matrix with scale 1 and
  // a shift of 5,6.
  const QString identityTail = ",0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,0.0,1.0";
  // Both the bare array and the array under the map's id are accepted. Refused are a matrix of
  // fifteen numbers, one stored for another map, the scales 100 and 0, and text that is not JSON.
  const std::vector<Case> cases{
      {"[1.0" + identityTail + "]", true},
      {R"({"map":[1.0)" + identityTail + "]}", true},
      {R"({"map":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,0.0]})", false},
      {R"({"elsewhere":[1.0)" + identityTail + "]}", false},
      {"[100.0,0.0,0.0,0.0,0.0,100.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,0.0,1.0]", false},
      {"[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,0.0,1.0]", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& each : cases) {
    store(each.text);
    // A new controller for each case, so a view restored earlier cannot pass for the result of
    // this one.
    auto reopened = makeMaps();
    run(reopened->initAsync());
    EXPECT_EQ(run(reopened->restoreSavedViewStateAsync()), each.restored) << each.text.toStdString();
    // Checks both directions: a refused view must also leave the transform different from the
    // stored one.
    EXPECT_EQ(reopened->transformationController.value() == QTransform(1, 0, 0, 1, 5, 6), each.restored)
        << each.text.toStdString();
  }
  store("[1.0" + identityTail + "]");
  EXPECT_TRUE(run(maps->saveViewMatrixSnapshotAsync(QTransform())));
  // Saving over a bare array replaces it with an object keyed by map id.
  EXPECT_TRUE(stored().startsWith(R"({"map":[1.0,)"));
}

TEST_F(MindMapViewStateTest, AResizeReturnsTheAreaThatWasVisibleBefore) {
  // There is no earlier size yet, so there is no earlier area to return.
  EXPECT_FALSE(maps->updateViewportSizeAndCapturePreviousWindow(QSizeF(800, 600)));
  maps->transformationController.set(QTransform(2, 0, 0, 2, -100, 0));
  EXPECT_FALSE(maps->updateViewportSizeAndCapturePreviousWindow(QSizeF(800, 600)));
  // A size without width is ignored and does not replace the remembered one, or the next call
  // could not answer for 800 by 600.
  EXPECT_FALSE(maps->updateViewportSizeAndCapturePreviousWindow(QSizeF(0, 600)));
  const auto before = maps->updateViewportSizeAndCapturePreviousWindow(QSizeF(400, 600));
  ASSERT_TRUE(before);
  // At scale 2 with a shift of -100 the left edge shows canvas x = 100 / 2 = 50, and 800 by 600
  // pixels cover 400 by 300 units.
  EXPECT_EQ(*before, QRectF(50, 0, 400, 300));
  maps->fitCanvasRectInViewport(*before);
  // The old area is 400 wide and the new viewport is 400 wide, so it fits at scale 1 and its full
  // width is visible again.
  EXPECT_NEAR(maps->viewPortCanvasRect()->width(), 400, 1e-6);
}


// Cards "card-a" and "card-b" show the same picture file, "card-c" another.
class MindMapPictureTest : public MindMapControllerImplTest {
 protected:
  void SetUp() override {
    insertMap("map");
    for (const auto& [id, picture] : std::vector<std::pair<QString, QString>>{
             {"a", "pictures/same.png"}, {"b", "pictures/same.png"}, {"c", "pictures/other.png"}}) {
      auto card = cards->addCard("card-" + id, {"content-" + id}, EPickType::rectangleExtract);
      card->contents.front()->content.extractPicture = picture;
    }
    insertNode("a", std::nullopt, 1, 0, 0);
    insertNode("b", std::nullopt, 2, 0, 100);
    insertNode("c", std::nullopt, 3, 0, 200);
    // Stands in for the file decoder and notes each request as "name@extent". The image is a tiny
    // dummy, but it reports the requested size and a source of 4000 by 4000, so larger requests
    // still make sense.
    maps->imageDecoder = [this](QString path, int extent) -> QCoro::Task<std::optional<MindMapDecodedImage>> {
      decoded << QFileInfo(path).fileName() + "@" + QString::number(extent);
      co_return MindMapDecodedImage{.image = QImage(2, 2, QImage::Format_ARGB32), .width = extent, .height = extent,
                                    .sourceWidth = 4000, .sourceHeight = 4000};
    };
    run(maps->initAsync());
    // Picture paths resolve inside the set's folder, which must exist.
    maps->studySetFolder = dataDir.path() + "/set";
    QDir().mkpath(maps->studySetFolder + "/pictures");
    maps->viewportSize = QSizeF(800, 600);
    maps->activateImageViewport(1);
  }
  bool pictureShown(const QString& node) { return !at(node)->extractImages.empty(); }

  QStringList decoded;
};

TEST_F(MindMapPictureTest, APassLoadsEachFileOnceForEveryNodeShowingItAndGrowsItInTheNextPass) {
  // At scale 10 the pictures are drawn large, which makes the small first decode insufficient and
  // calls for a second one.
  maps->transformationController.set(QTransform::fromScale(10, 10));
  const qint64 refreshes = maps->imageRefreshRevision.value();
  run(maps->refreshVisibleImagesAsync(false));
  // The decode may end after the pass itself has returned, so the test waits for its effect.
  ASSERT_TRUE(tk::test::eventually([&] { return pictureShown("a") && pictureShown("b"); }, "the shared picture"));
  EXPECT_EQ(decoded, QStringList{"same.png@128"});
  // Equal cache keys mean that both nodes share the same pixels and not two decodes of one file.
  EXPECT_EQ(at("a")->extractImages.begin()->second.cacheKey(), at("b")->extractImages.begin()->second.cacheKey());
  // One step for the shared picture, although two nodes received it.
  EXPECT_EQ(maps->imageRefreshRevision.value(), refreshes + 1);
  run(maps->refreshVisibleImagesAsync(false));
  ASSERT_TRUE(tk::test::eventually([&] { return decoded.size() == 2; }, "the full-size decode"));
  // The first pass asks for 128 to show something early, and the next asks for 1024.
  EXPECT_EQ(decoded.back(), "same.png@1024");
}

TEST_F(MindMapPictureTest, CollapsedAndFarNodesGetNoPictureAndSwitchingOffDropsAll) {
  maps->transformationController.set(QTransform::fromScale(1, 1));
  at("c")->record.isCollapsedBranch = true;
  at("a")->addChild(at("a"), at("c"));
  // With c below a and a folded, c is hidden, so its file must not be decoded at all.
  at("a")->record.isCollapsedBranch = true;
  run(maps->refreshVisibleImagesAsync(false));
  ASSERT_TRUE(tk::test::eventually([&] { return pictureShown("a"); }, "the picture of a"));
  EXPECT_FALSE(pictureShown("c"));
  EXPECT_EQ(decoded, QStringList{"same.png@128"});
  maps->deactivateImageViewport();
  EXPECT_FALSE(pictureShown("a"));
  // Switching off must empty the cache as well as the nodes, or the pixels would stay in memory.
  EXPECT_TRUE(maps->_mindMapImageCache().entries().empty());
  run(maps->refreshVisibleImagesAsync(false));
  // A pass while switched off requests nothing.
  EXPECT_EQ(decoded.size(), 1);
}

// Names are resolved once while the view stays open; a link swapped in
// meanwhile is caught when the view opens again.
TEST_F(MindMapPictureTest, APictureNameIsResolvedOnceWhileTheViewStaysOpen) {
  maps->transformationController.set(QTransform::fromScale(1, 1));
  const DocCardContent& content = cards->cards.at("card-c")->contents.front()->content;
  run(maps->refreshVisibleImagesAsync(false));
  const QString inside = maps->studySetFolder + "/pictures/other.png";
  EXPECT_EQ(maps->passResolvedPicturePath(content), inside);
  const QString outside = dataDir.path() + "/outside";
  QDir().mkpath(outside);
  ASSERT_TRUE(QDir(maps->studySetFolder).rename("pictures", "kept"));
  // The same path now leads through a link to a folder outside the set's folder.
  ASSERT_TRUE(QFile::link(outside, maps->studySetFolder + "/pictures"));
  run(maps->refreshVisibleImagesAsync(false));
  // Still the earlier answer, because this pass did not look at the disk again.
  EXPECT_EQ(maps->passResolvedPicturePath(content), inside);
  // Activating again forgets the resolved names. The next pass follows the link, finds the target
  // outside the set's folder and gives no path.
  maps->activateImageViewport(1);
  run(maps->refreshVisibleImagesAsync(false));
  EXPECT_EQ(maps->passResolvedPicturePath(content), std::nullopt);
}

// Decoded pictures come in the two formats the painter draws directly.
TEST_F(MindMapPictureTest, DecodedPicturesArePaintReadyWhateverTheFileHolds) {
  struct Case {
    QString file;
    QImage::Format stored;
    QColor fill;
    QImage::Format decoded;
  };
  // Files without transparency decode to RGB32 whatever they were stored as, and the one with
  // alpha 100 to premultiplied ARGB.
  const std::vector<Case> cases{
      {"grey.png", QImage::Format_Grayscale8, QColor(90, 90, 90), QImage::Format_RGB32},
      {"grey.jpg", QImage::Format_Grayscale8, QColor(90, 90, 90), QImage::Format_RGB32},
      {"colour.jpg", QImage::Format_RGB32, QColor(200, 40, 10), QImage::Format_RGB32},
      {"indexed.png", QImage::Format_Indexed8, QColor(200, 40, 10), QImage::Format_RGB32},
      {"clear.png", QImage::Format_ARGB32, QColor(200, 40, 10, 100), QImage::Format_ARGB32_Premultiplied},
  };
  for (const Case& c : cases) {
    // Filled in a true-colour format first and converted just before saving, so the fill colour
    // does not depend on a palette.
    QImage source(300, 200, c.fill.alpha() < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    source.fill(c.fill);
    const QString path = dataDir.path() + "/" + c.file;
    ASSERT_TRUE(source.convertToFormat(c.stored).save(path)) << c.file.toStdString();
    const auto decoded = run(MindMapControllerImpl::_decodeMindMapImageAsync(path, 128));
    ASSERT_TRUE(decoded) << c.file.toStdString();
    EXPECT_EQ(decoded->image.format(), c.decoded) << c.file.toStdString();
    // The longer side is cut to 128 and the other follows: 200 * 128 / 300 = 85.3, thus 85. The
    // source size is reported unscaled.
    EXPECT_EQ(decoded->image.size(), QSize(128, 85)) << c.file.toStdString();
    EXPECT_EQ(QSize(decoded->sourceWidth, decoded->sourceHeight), QSize(300, 200)) << c.file.toStdString();
  }
}

}  // namespace mind_map_controller_test
