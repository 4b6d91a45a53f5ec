/*
 * Drives the mind map's interaction machine with toolbar taps and hand-made pointer events, then
 * checks the resulting selection, geometry and stored rows. Toolbar tests pass a button label and
 * compare the map controller's memory with the database. The two rules tests call static functions
 * on plain trees and rectangles. Pointer tests send down, move, up and cancel events whose
 * timestamps replace real waiting, and read the machine's state between them. Writes that go on
 * after a release are polled for before their rows are compared.
 */
#include "pages/mind/mind_map_machine.h"

#include "mind_map_machine_fixture.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "support/eventually.h"

#include <QDialog>
#include <QWidget>

namespace mind_map_machine_test {

using tk::test::run;

TEST_F(MindMapMachineTest, BoardsAreMadeAtTheSpotSelectedUnderItAndRaisedAboveAll) {
  MindMapMachine machine({}, [this](const QString& text) { notices << text; });
  machine.pendingCanvasPoint = QPointF(10, 20);
  tap(machine, "背景板");
  auto rows = query("SELECT left, top, width, height, sortIndex FROM MindMapBackgroundBoards");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("left").get<double>(), 10);
  EXPECT_EQ(rows[0].at("top").get<double>(), 20);
  EXPECT_EQ(rows[0].at("width").get<double>(), 520);
  EXPECT_EQ(rows[0].at("height").get<double>(), 320);
  // The spot is used up by the tap, so a later board needs a new one.
  EXPECT_FALSE(machine.pendingCanvasPoint);
  const qint64 first = rows[0].at("sortIndex").get<qint64>();

  // The first board spans x 10 to 530, so x 600 is free space and a second board is made there.
  machine.pendingCanvasPoint = QPointF(600, 20);
  tap(machine, "背景板");
  ASSERT_EQ(query("SELECT id FROM MindMapBackgroundBoards").size(), 2u);
  // The list runs from the lowest board to the topmost, so back() is the one just made.
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 1);

  // A spot on a board selects it instead.
  machine.pendingCanvasPoint = QPointF(20, 30);
  tap(machine, "背景板");
  EXPECT_EQ(query("SELECT id FROM MindMapBackgroundBoards").size(), 2u);
  ASSERT_TRUE(maps->selectedBackgroundBoard);
  EXPECT_EQ(maps->selectedBackgroundBoard->sortIndex, first);

  // Raising gives the highest index plus one: the other board holds first + 1, so this one gets
  // first + 2.
  tap(machine, "置顶");
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 2);
  // The topmost one raised again still goes above all.
  tap(machine, "置顶");
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 3);
  // The other board still holds first + 1 and is now the lowest, so one below it is first again.
  tap(machine, "置底");
  EXPECT_EQ(maps->backgroundBoards.front()->sortIndex, first);
  EXPECT_EQ(query("SELECT sortIndex FROM MindMapBackgroundBoards ORDER BY sortIndex")[0].at("sortIndex").get<qint64>(),
            first);
}

TEST_F(MindMapMachineTest, EditOpensTheCardEditorAndSelectsTheNodeAgainWhenItCloses) {
  cards->addCard("card", {"c"});
  auto node = std::make_shared<MindNode>();
  node->record.id = "n";
  node->record.studySetId = "set";
  node->record.mindMapId = maps->currentMindmap->id;
  node->record.cardId = "card";
  ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, node, 0, 0, std::nullopt)));
  maps->selectNode("n", false);
  QWidget window;
  window.resize(1000, 800);
  window.show();
  MindMapMachine machine({}, [this](const QString& text) { notices << text; });
  // The task is kept, not run to its end here, because it finishes after the dialog has closed;
  // the dialog is already open when the call returns.
  auto tapped = machine._handdleNodeToolTapAsync(&window, "编辑");
  auto* dialog = dynamic_cast<CardEditDialog*>(window.findChild<QDialog*>());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->card()->card.id, "card");
  // Dropping the selection makes sure the final check sees a new selection and not the one made
  // before the tap.
  maps->clearSelectedNode();
  // The close has to come before waiting on the tap, which would otherwise have nothing to end it.
  run(dialog->_closeDialogAsync());
  run(std::move(tapped));
  EXPECT_TRUE(notices.isEmpty());
  ASSERT_TRUE(maps->selectedNode);
  EXPECT_EQ(maps->selectedNode->id(), "n");
}

TEST(MindMapMachineRulesTest, TreesAreDeletedDeepestLevelFirstLeftToRight) {
  // Parents hold their children while a child refers back weakly, so nodes whose result is dropped
  // below live on through the tree under root.
  const auto make = [](const QString& id, std::shared_ptr<MindNode> parent) {
    auto node = std::make_shared<MindNode>();
    node->record.id = id;
    node->record.cardId = "card-" + id;
    if (parent) parent->addChild(parent, node, parent->children.size());
    return node;
  };
  auto root = make("r", nullptr);
  auto a = make("a", root);
  auto b = make("b", root);
  make("a1", a);
  make("a2", a);
  auto b1 = make("b1", b);
  make("b1x", b1);
  // A node without a card stays in the list of nodes but is passed over in the list of cards.
  b1->record.cardId.reset();
  // The levels are a, b, then a1, a2, b1, then b1x; they are listed from the last level up, each
  // from left to right. The root itself is left out.
  EXPECT_EQ(MindMapMachine::_descendantNodeIdsDeepestFirst(*root), (QStringList{"b1x", "a1", "a2", "b1", "a", "b"}));
  EXPECT_EQ(MindMapMachine::_descendantCardIdsDeepestFirst(*root),
            (QStringList{"card-b1x", "card-a1", "card-a2", "card-a", "card-b"}));
}

// Vertically, the bar keeps 13 from the anchor: 300 - 13 - 30 = 257 above, with the arrow at the
// bar's lower edge, 287. An anchor top of 60 would put the bar at 17, less than the inset of 50,
// so it goes below: 110 + 13 = 123, with the arrow 8 higher at 115.
TEST(MindMapMachineRulesTest, ToolbarPlacementTable) {
  const QSizeF screen(1000, 800);
  const QSizeF size(200, 30);
  struct Case {
    QRectF anchor;
    bool below;
    QPointF toolbar;
    QPointF arrow;
  };
  // Horizontally, the bar is centred on the anchor and then kept 8 from the screen's sides: centre
  // 450 gives 450 - 100 = 350, while centre 1000 would give 900 and is held at 1000 - 200 - 8 =
  // 792. The arrow's left is 8 short of the middle of the stretch that bar and anchor share: 950
  // to 992 has its middle at 971, so 963; 8 to 30 has it at 19, so 11.
  const Case cases[] = {
      // Above, centred, the arrow under the middle.
      {QRectF(400, 300, 100, 50), false, {350, 257}, {442, 287}},
      // Too near the top inset: below, the arrow pointing up.
      {QRectF(400, 60, 100, 50), true, {350, 123}, {442, 115}},
      // Past the right edge: 8 from it; the arrow over the covered part.
      {QRectF(950, 300, 100, 50), false, {792, 257}, {963, 287}},
      // Past the left edge: at 8.
      {QRectF(-50, 300, 80, 50), false, {8, 257}, {11, 287}},
  };
  for (const Case& c : cases) {
    const auto placed = MindMapMachine::_calculateToolBarPos(screen, 50, c.anchor, size);
    EXPECT_EQ(placed.below, c.below);
    EXPECT_EQ(placed.toolbar, c.toolbar);
    EXPECT_EQ(placed.arrow, c.arrow);
  }
}


// Two root cards side by side on a canvas area whose map units are pixels.
class MindMapMachinePointerTest : public MindMapMachineTest {
 protected:
  // The base set-up runs first, because the loop reads the current map's id from the controller.
  // Both nodes are added without a parent, which makes them roots.
  void SetUp() override {
    MindMapMachineTest::SetUp();
    area.resize(800, 600);
    maps->canvasKey = &area;
    for (const auto& [id, x] : std::vector<std::pair<QString, double>>{{"n1", 0}, {"n2", 300}}) {
      cards->addCard("card-" + id, {"c"});
      auto node = std::make_shared<MindNode>();
      node->record.id = id;
      node->record.studySetId = "set";
      node->record.mindMapId = maps->currentMindmap->id;
      node->record.cardId = "card-" + id;
      ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, node, x, 100, std::nullopt)));
    }
    made = std::make_unique<MindMapMachine>(MindMapMachine::OverlayCallbacks{},
                                            [this](const QString& text) { notices << text; });
  }
  void TearDown() override {
    // The machine goes before the base fixture takes down the controllers it works on.
    made.reset();
    MindMapMachineTest::TearDown();
  }
  // Events carry global positions, so a node's centre is mapped out of the area; it is read afresh
  // on each call and follows a node that has moved.
  QPointF centreOf(const QString& id) { return area.mapToGlobal(maps->nodes().at(id)->rect().center()); }
  DrawingPointerEvent event(DrawingPointerEvent::Phase phase, QPointF global, std::chrono::milliseconds at,
                            PointerKind kind = PointerKind::mouse, int pointer = 1) {
    return {.kind = kind, .phase = phase, .deviceId = 1, .pointerId = pointer, .position = global,
            .globalPosition = global, .pressure = 1, .buttons = Qt::LeftButton,
            .timestamp = std::chrono::duration_cast<std::chrono::microseconds>(at)};
  }
  // Every press is stamped 1000 ms, and the times given to moveTo and release are on the same
  // clock: a release at 1100 means 100 ms held.
  void press(QPointF at, PointerKind kind = PointerKind::mouse, int pointer = 1) {
    made->pointerDown(event(DrawingPointerEvent::Phase::down, at, std::chrono::milliseconds(1000), kind, pointer));
  }
  void moveTo(QPointF at, int ms = 1010, PointerKind kind = PointerKind::mouse, int pointer = 1) {
    made->pointerMove(&area, event(DrawingPointerEvent::Phase::move, at, std::chrono::milliseconds(ms), kind, pointer));
  }
  void release(QPointF at, int ms, PointerKind kind = PointerKind::mouse, int pointer = 1) {
    made->pointerUp(&area, event(DrawingPointerEvent::Phase::up, at, std::chrono::milliseconds(ms), kind, pointer));
  }

  QWidget area;
  std::unique_ptr<MindMapMachine> made;
};

// Each kind has its own limits, and the limit itself still counts as a tap: a mouse may hold for
// 220 ms but not 221, a touch may stray 12 pixels but not 12.5, and a stylus may hold for 450 ms
// but not 451.
TEST_F(MindMapMachinePointerTest, ALightTapSelectsTheNodeWithinItsKindsSlopAndTime) {
  struct Case {
    PointerKind kind;
    int heldMs;
    double moved;
    bool tap;
  };
  const std::vector<Case> cases{
      {PointerKind::mouse, 200, 2, true},     {PointerKind::mouse, 200, 3, false},
      {PointerKind::mouse, 220, 0, true},     {PointerKind::mouse, 221, 0, false},
      {PointerKind::touch, 450, 12, true},    {PointerKind::touch, 450, 12.5, false},
      {PointerKind::stylus, 450, 14, true},   {PointerKind::stylus, 451, 0, false},
  };
  for (const Case& each : cases) {
    maps->clearSelectedNode(false);
    const QPointF at = centreOf("n1");
    press(at, each.kind);
    release(at + QPointF(each.moved, 0), 1000 + each.heldMs, each.kind);
    EXPECT_EQ(bool(maps->selectedNode), each.tap) << int(each.kind) << " " << each.heldMs << " " << each.moved;
    EXPECT_EQ(bool(made->toolbar()), each.tap);
    // A bar left open would swallow the next case's tap, since a tap that closes a bar opens none.
    made->hideToolbar();
  }
}

// Held for 100 ms without moving, the first touch would be a tap on its own; the second contact
// alone rules it out, even though that one is lifted first.
TEST_F(MindMapMachinePointerTest, ASecondContactMakesTheFirstReleaseNoTapAndStopsTheLongPress) {
  press(centreOf("n1"), PointerKind::touch, 1);
  press(centreOf("n2"), PointerKind::touch, 2);
  EXPECT_FALSE(made->isLongPressPending());
  release(centreOf("n2"), 1050, PointerKind::touch, 2);
  release(centreOf("n1"), 1100, PointerKind::touch, 1);
  EXPECT_FALSE(maps->selectedNode);
}

TEST_F(MindMapMachinePointerTest, TheLongPressSurvivesTwelvePixelsAndATouchOnANodeHoldsThePanUntilItLeavesItsSlop) {
  press(centreOf("n1"), PointerKind::touch);
  EXPECT_TRUE(made->isLongPressPending());
  EXPECT_FALSE(maps->isPanEnabled.value());
  // The distance is taken from the press point, and 12 is still inside the slop; half a pixel more
  // ends the long press and hands the pan back.
  moveTo(centreOf("n1") + QPointF(12, 0), 1010, PointerKind::touch);
  EXPECT_TRUE(made->isLongPressPending());
  EXPECT_FALSE(maps->isPanEnabled.value());
  moveTo(centreOf("n1") + QPointF(12.5, 0), 1020, PointerKind::touch);
  EXPECT_FALSE(made->isLongPressPending());
  EXPECT_TRUE(maps->isPanEnabled.value());
  release(centreOf("n1"), 1100, PointerKind::touch);

  // A mouse never holds the pan.
  press(QPointF(700, 500));
  EXPECT_TRUE(maps->isPanEnabled.value());
  release(QPointF(700, 500), 1100);
}

TEST_F(MindMapMachinePointerTest, ANodeDraggedOntoAnotherBecomesItsChildAndACancelPutsItBack) {
  const QPointF start = maps->nodes().at("n1")->position;
  press(centreOf("n1"));
  // The long press is triggered by hand for pointer 1, so the test needs no timer to run out.
  made->_handleLongPress(1);
  EXPECT_EQ(made->state(), MindMapMachine::_State::draggingNode);
  EXPECT_FALSE(maps->isPanEnabled.value());
  moveTo(centreOf("n2"));
  EXPECT_EQ(made->dragHint(), MindMapMachine::childHint);
  // While dragging, the node that would become the parent is shown as the selected one, which is
  // why the cancel has to clear the selection too.
  EXPECT_EQ(maps->selectedNode, maps->nodes().at("n2"));
  made->pointerCancel(event(DrawingPointerEvent::Phase::cancel, centreOf("n2"), std::chrono::milliseconds(1900)));
  EXPECT_EQ(made->state(), MindMapMachine::_State::none);
  EXPECT_EQ(QPointF(maps->nodes().at("n1")->position), start);
  EXPECT_FALSE(maps->selectedNode);
  EXPECT_FALSE(maps->draggingNode);
  EXPECT_TRUE(maps->isPanEnabled.value());

  // The spot is taken once, so that the last move and the release hit the same point.
  const QPointF onto = centreOf("n2");
  press(centreOf("n1"));
  made->_handleLongPress(1);
  moveTo(onto);
  release(onto, 2000);
  EXPECT_EQ(made->state(), MindMapMachine::_State::none);
  EXPECT_FALSE(made->dragHint());
  EXPECT_TRUE(tk::test::eventually(
      [&] {
        // The column may still be null while n1 is a root, so its type is checked before it is
        // read as a string.
        const auto rows = query("SELECT parentId FROM MindMapNodes WHERE id = 'n1'");
        return !rows.empty() && rows[0].at("parentId").is_string() && rows[0].at("parentId").get<std::string>() == "n2";
      },
      "n1 under n2"));
  EXPECT_EQ(maps->nodes().at("n1")->parent.lock(), maps->nodes().at("n2"));
}

TEST_F(MindMapMachinePointerTest, ARootDroppedOnFreeSpaceMovesOnlyBeyondOneMillimetre) {
  const QPointF start = maps->nodes().at("n1")->position;
  // With map units as pixels, 0.8 stays under the limit of 1: the node keeps the small shift in
  // memory but its row is not written.
  const QPointF near = centreOf("n1") + QPointF(0.8, 0);
  press(centreOf("n1"));
  made->_handleLongPress(1);
  moveTo(near);
  release(near, 2000);
  EXPECT_EQ(QPointF(maps->nodes().at("n1")->position), start + QPointF(0.8, 0));
  const auto positionX = [&] { return query("SELECT positionX FROM MindMapNodes WHERE id = 'n1'")[0].at("positionX").get<double>(); };
  EXPECT_EQ(positionX(), start.x());

  // This drag goes straight down, so the x that gets stored is start + 0.8, the shift left over
  // from the first drag.
  const QPointF far = centreOf("n1") + QPointF(0, 150);
  press(centreOf("n1"));
  made->_handleLongPress(1);
  moveTo(far);
  release(far, 2000);
  EXPECT_TRUE(tk::test::eventually([&] { return std::abs(positionX() - (start.x() + 0.8)) < 1e-6; }, "the moved root stored"));
}

TEST_F(MindMapMachinePointerTest, ATapOnEmptySpaceClearsASelectionFirstAndThenOffersTheEmptyBar) {
  // With a node selected, the first tap is spent on clearing it and no bar opens; the second finds
  // nothing selected and opens one.
  maps->selectNode("n1", false);
  press(QPointF(700, 500));
  release(QPointF(700, 500), 1100);
  EXPECT_FALSE(maps->selectedNode);
  EXPECT_FALSE(made->toolbar());
  press(QPointF(700, 500));
  release(QPointF(700, 500), 1100);
  ASSERT_TRUE(made->toolbar());
  EXPECT_EQ(made->toolbar()->labels(), (QStringList{"新建卡片", "缩放至合适大小", "背景板"}));
  // The spot is kept in the area's own coordinates, ready for a button that makes something there.
  EXPECT_EQ(made->pendingCanvasPoint, area.mapFromGlobal(QPoint(700, 500)).toPointF());
  // The tap that closes a bar opens none.
  press(QPointF(700, 500));
  release(QPointF(700, 500), 1100);
  EXPECT_FALSE(made->toolbar());
}


TEST_F(MindMapMachinePointerTest, ADraggedBoardCarriesTheRootsOnItAndACornerStopsAtTheSmallestSize) {
  // The board covers x -20 to 500 and y 50 to 370, so n1 lies on it and the point (400, 300) is
  // inside it.
  made->pendingCanvasPoint = QPointF(-20, 50);
  tap(*made, "背景板");
  ASSERT_TRUE(maps->selectedBackgroundBoard);
  const auto board = maps->selectedBackgroundBoard;
  const QPointF n1Start = maps->nodes().at("n1")->position;
  const QPointF inside = area.mapToGlobal(QPointF(400, 300));
  press(inside);
  // A press on the selected board starts the drag at once, without a long press.
  EXPECT_EQ(made->state(), MindMapMachine::_State::draggingBoard);
  EXPECT_FALSE(maps->isPanEnabled.value());
  moveTo(inside + QPointF(0.3, 0));
  release(inside + QPointF(0.3, 0), 1100);
  EXPECT_EQ(QPointF(maps->nodes().at("n1")->position), n1Start + QPointF(0.3, 0));
  const auto left = [&] { return query("SELECT left FROM MindMapBackgroundBoards")[0].at("left").get<double>(); };
  // A shift of 0.3 moves board and node in memory but is too small to be stored, so the row still
  // says -20.
  EXPECT_EQ(left(), -20);

  press(inside);
  moveTo(inside + QPointF(30, 0));
  made->pointerCancel(event(DrawingPointerEvent::Phase::cancel, inside, std::chrono::milliseconds(1100)));
  // The cancel goes back to where this drag began, -20 + 0.3 = -19.7, and not to the stored -20.
  EXPECT_NEAR(board->rect().left(), -19.7, 1e-9);
  EXPECT_EQ(QPointF(maps->nodes().at("n1")->position), n1Start + QPointF(0.3, 0));

  press(inside);
  moveTo(inside + QPointF(30, 0));
  release(inside + QPointF(30, 0), 1100);
  // The drag starts from -19.7, so 30 more gives 10.3; this time the shift is large enough to be
  // stored.
  EXPECT_TRUE(tk::test::eventually([&] { return std::abs(left() - 10.3) < 1e-9; }, "the moved board stored"));

  const QPointF corner = area.mapToGlobal(board->rect().bottomRight());
  press(corner);
  EXPECT_EQ(made->state(), MindMapMachine::_State::resizingBoard);
  // Pulling 1000 inwards would turn a 520 by 320 board inside out, so the size stops at the
  // minimum.
  moveTo(corner - QPointF(1000, 1000));
  EXPECT_EQ(board->rect().size(), MindMapMachine::boardMinimumSize);
  release(corner - QPointF(1000, 1000), 1100);
  EXPECT_TRUE(tk::test::eventually(
      [&] { return query("SELECT width FROM MindMapBackgroundBoards")[0].at("width").get<double>() == 120; },
      "the resized board stored"));
}


TEST_F(MindMapMachinePointerTest, TheResizeHandleWidensTheNodeAndAMoveBelowTheSmallestSizeAndBackFindsItAgain) {
  maps->selectNode("n1", false);
  const auto node = maps->nodes().at("n1");
  const double startWidth = node->width();
  // The handle is the lower right corner of the selected node. It is read once, so both moves
  // below are measured from the same start.
  const QPointF handle = area.mapToGlobal(node->rect().bottomRight());
  press(handle);
  EXPECT_EQ(made->state(), MindMapMachine::_State::resizingNode);
  moveTo(handle + QPointF(-500, -500));
  EXPECT_EQ(node->width(), node->minWidth);
  moveTo(handle + QPointF(40, 0));
  // The width follows from the start width and the whole pointer offset, not from the previous
  // move; otherwise the stop at minWidth would shift the result. It is rounded to a whole number.
  EXPECT_EQ(node->width(), std::round(startWidth + 40));
  release(handle + QPointF(40, 0), 1100);
  EXPECT_EQ(made->state(), MindMapMachine::_State::none);
  EXPECT_TRUE(tk::test::eventually(
      [&] {
        return query("SELECT width FROM MindMapNodes WHERE id = 'n1'")[0].at("width").get<double>() ==
               std::round(startWidth + 40);
      },
      "the new width stored"));
}

}  // namespace mind_map_machine_test
