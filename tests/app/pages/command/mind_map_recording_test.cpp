/*
 * Drives the mind map commands of CommandManager against a fake controller and checks what is
 * refused, what reaches the nodes and what undo restores. The fixture registers the fake before it
 * creates the manager; the tests then act through the manager and read the results straight from
 * the shared nodes, the board and the text. A refusal must leave both the undo list and the fake's
 * call list empty.
 */
#include "fake_mind_map_controller.h"
#include "pages/command/command_manager.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class MindMapRecordingTest : public ::testing::Test {
 protected:
  MindMapRecordingTest() {
    // The chain gives the toggle tests a node with something below it (child) and a leaf
    // (grandchild).
    root = mindMaps->addNode("root");
    child = mindMaps->addNode("child", {}, root, 1);
    grandchild = mindMaps->addNode("grandchild", {}, child, 1);
  }

  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  std::shared_ptr<CommandManager> manager = std::make_shared<CommandManager>();
  std::shared_ptr<MindNode> root;
  std::shared_ptr<MindNode> child;
  std::shared_ptr<MindNode> grandchild;
};

TEST_F(MindMapRecordingTest, RefusalsRunNothingAndLeaveTheHistoryAlone) {
  DocCard card;
  card.id = "card";
  mindMaps->addNode("shown", "card", root, 2);
  const auto nodeOfAnotherCard = std::make_shared<MindNode>();
  nodeOfAnotherCard->record.cardId = "other";
  const auto nodeOfTheShownCard = std::make_shared<MindNode>();
  nodeOfTheShownCard->record.cardId = "card";

  // The first node carries another card's id. The second carries the right one, but the map
  // already shows that card through the node "shown".
  EXPECT_FALSE(run(manager->commandAddMindNodeAsync(card, nodeOfAnotherCard, {})));
  EXPECT_FALSE(run(manager->commandAddMindNodeAsync(card, nodeOfTheShownCard, {})));
  EXPECT_FALSE(run(manager->commandDeleteMindNodeButKeepChildrentAsync({})));
  // A leaf has no branch to collapse.
  EXPECT_FALSE(run(manager->commandToggleMindNodeCollapsedAsync(grandchild)));
  // child does toggle in the next test, so the collapsed parent alone causes this refusal.
  root->record.isCollapsedBranch = true;
  EXPECT_FALSE(run(manager->commandToggleMindNodeCollapsedAsync(child)));
  EXPECT_EQ(manager->undoListLength(), 0);
  EXPECT_TRUE(mindMaps->calls.isEmpty());
}

TEST_F(MindMapRecordingTest, ToggleFlipsTheFlagAsOneUndoStep) {
  ASSERT_TRUE(run(manager->commandToggleMindNodeCollapsedAsync(child)));
  EXPECT_TRUE(child->record.isCollapsedBranch);
  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_FALSE(child->record.isCollapsedBranch);
}

TEST_F(MindMapRecordingTest, ABoardMoveCarriesOnlyPassengersWithAnOldPosition) {
  auto board = std::make_shared<MindMapBackgroundBoard>();
  board->id = "board";
  board->setRect(QRectF(0, 0, 10, 10));
  mindMaps->boards = {board};
  const auto lone = mindMaps->addNode("lone");
  root->position = QPointF(1, 1);
  lone->position = QPointF(2, 2);
  auto text = std::make_shared<MindMapFreeText>(MindMapFreeText::Placement{.id = "text", .rect = QRectF(3, 3, 4, 5)},
                                                StyledCharacterList{});
  mindMaps->freeTexts = {text};

  // lone has a new position but no old one, so it must stay at (2, 2). root and text have both and
  // travel by (10, 10) with the board.
  CommandManager::BoardPassengers passengers{.newRootPositions = {{root, QPointF(11, 11)}, {lone, QPointF(12, 12)}},
                                             .newTextPositions = {{text, QPointF(13, 13)}},
                                             .oldRootPositions = {{root, QPointF(1, 1)}},
                                             .oldTextPositions = {{text, QPointF(3, 3)}}};
  ASSERT_TRUE(run(manager->commandSetMindMapBackgroundBoardRectAsync(board, QRectF(10, 10, 10, 10),
                                                                     QRectF(0, 0, 10, 10), passengers)));
  EXPECT_EQ(board->rect(), QRectF(10, 10, 10, 10));
  EXPECT_EQ(root->position, QPointF(11, 11));
  EXPECT_EQ(lone->position, QPointF(2, 2));
  // The corner moves from (3, 3) to (13, 13); the 4 by 5 size stays.
  EXPECT_EQ(text->rect(), QRectF(13, 13, 4, 5));

  ASSERT_TRUE(run(manager->commandUndoAsync()));
  EXPECT_EQ(board->rect(), QRectF(0, 0, 10, 10));
  EXPECT_EQ(root->position, QPointF(1, 1));
  EXPECT_EQ(text->rect(), QRectF(3, 3, 4, 5));
}

}  // namespace
