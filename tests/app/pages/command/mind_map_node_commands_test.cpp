/*
 * Runs the mind map commands for nodes, background boards and free texts against a fake controller
 * that keeps its objects in memory. Most tests hand a command to executeAndUndo with one check for
 * the state after execution and one for the state after undo. The fake can refuse single steps,
 * which shows whether a command that fails halfway restores the tree, and it records its calls.
 * The commands find the controller through the container, so the last test takes it out to see
 * them fail.
 */
#include "fake_mind_map_controller.h"
#include "pages/command/commad_independent_node_from_parent.h"
#include "pages/command/commad_set_mind_node_size.h"
#include "pages/command/command_add_mind_map_background_board.h"
#include "pages/command/command_add_mind_node.h"
#include "pages/command/command_delete_mind_map_background_board.h"
#include "pages/command/command_delete_mind_map_free_text.h"
#include "pages/command/command_delete_mind_node_but_keep_childrent.h"
#include "pages/command/command_move_mind_node_to.h"
#include "pages/command/command_set_mind_map_background_board_rect.h"
#include "pages/command/command_set_mind_map_background_board_sort_index.h"
#include "pages/command/command_set_mind_map_background_board_style.h"
#include "pages/command/command_set_mind_map_free_text_rect.h"
#include "pages/command/command_set_mind_node_branch_style.h"
#include "pages/command/command_set_mind_node_collapsed.h"
#include "pages/command/command_set_mind_node_position.h"
#include "registered_fake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tk::test::run;

// The tree is root, below it node, and below that first and second with sort indexes 1 and 2. The
// positions all differ, so a node that ends up in the wrong place is noticed.
class MindMapNodeCommandsTest : public ::testing::Test {
 protected:
  MindMapNodeCommandsTest() {
    root = mindMaps->addNode("root");
    node = mindMaps->addNode("node", "card", root, 1);
    first = mindMaps->addNode("first", {}, node, 1);
    second = mindMaps->addNode("second", {}, node, 2);
    first->position = QPointF(10, 20);
    second->position = QPointF(30, 40);
    node->position = QPointF(5, 6);
  }

  // Executes the command, checks, undoes it and checks again. If either run fails, the assertion
  // leaves this helper and skips the remaining checks, but the calling test continues.
  template <typename Command>
  void executeAndUndo(Command& command, const std::function<void()>& afterExecute,
                      const std::function<void()>& afterUndo) {
    ASSERT_TRUE(run(command.excuteAsync()));
    afterExecute();
    ASSERT_TRUE(run(command.undoAsync()));
    afterUndo();
  }

  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  std::shared_ptr<MindNode> root;
  std::shared_ptr<MindNode> node;
  std::shared_ptr<MindNode> first;
  std::shared_ptr<MindNode> second;
};

TEST_F(MindMapNodeCommandsTest, DeletingANodeKeepsItsChildrenAsRootsWhereTheyWereDrawn) {
  CommandDeleteMindNodeButKeepChildrent command("node");
  executeAndUndo(
      command,
      [&] {
        EXPECT_FALSE(mindMaps->nodeMap.contains("node"));
        EXPECT_TRUE(root->children.empty());
        // The parent is a weak pointer; a null lock means that the child is now a root.
        for (const auto& child : {first, second}) EXPECT_EQ(child->parent.lock(), nullptr) << child->id().toStdString();
        EXPECT_EQ(first->position, QPointF(10, 20));
        EXPECT_EQ(second->position, QPointF(30, 40));
      },
      [&] {
        // Compares pointers: the undo has to bring back the same node object, as others may still
        // hold it, and not an equal copy.
        EXPECT_EQ(mindMaps->nodeMap.at("node"), node);
        EXPECT_EQ(node->parent.lock(), root);
        EXPECT_EQ(FakeMindMapController::childIds(*node), QStringList({"first", "second"}));
      });
}

TEST_F(MindMapNodeCommandsTest, DeletingALeafIsAPlainDeleteAndItsUndoKeepsTheSortIndex) {
  CommandDeleteMindNodeButKeepChildrent command("second");
  executeAndUndo(
      command, [&] { EXPECT_EQ(FakeMindMapController::childIds(*node), QStringList({"first"})); },
      [&] {
        EXPECT_EQ(FakeMindMapController::childIds(*node), QStringList({"first", "second"}));
        // The order of the children alone would not show a renumbering, for example from 2 to 3,
        // so the index is checked as well.
        EXPECT_EQ(second->record.sortIndex, 2);
      });
}

TEST_F(MindMapNodeCommandsTest, AFailedDetachOrDeleteBringsTheChildrenBack) {
  // One round refuses to move a child, the other to delete the node itself. Both use the same
  // tree, so the second round also relies on the first having been rolled back completely.
  for (const QString refused : {"move:second", "delete:node"}) {
    SCOPED_TRACE(refused.toStdString());
    mindMaps->refused = {refused};
    EXPECT_FALSE(run(CommandDeleteMindNodeButKeepChildrent("node").excuteAsync()));
    EXPECT_EQ(mindMaps->nodeMap.at("node"), node);
    EXPECT_EQ(FakeMindMapController::childIds(*node), QStringList({"first", "second"}));
  }
  EXPECT_FALSE(run(CommandDeleteMindNodeButKeepChildrent("missing").excuteAsync()));
}

TEST_F(MindMapNodeCommandsTest, MoveUndoRestoresParentSortIndexesAndTheRememberedParent) {
  const auto other = mindMaps->addNode("other", {}, root, 5);
  mindMaps->remembered = root;
  // The sort indexes from before the move, which the undo is expected to write back, also for
  // nodes that were not moved themselves.
  mindMaps->moveSnapshot = {{first, 1}, {second, 2}, {node, 1}};
  CommandMoveMindNodeTo command(QPointF(), second, other, {});
  executeAndUndo(
      command,
      [&] {
        EXPECT_EQ(second->parent.lock(), other);
        EXPECT_EQ(mindMaps->lastParent(), other);
        // Stands for the renumbering of a sibling during the move. The command names only second,
        // yet its undo must set first back from 7 to the 1 in the snapshot.
        first->record.sortIndex = 7;
      },
      [&] {
        EXPECT_EQ(second->parent.lock(), node);
        EXPECT_EQ(second->record.sortIndex, 2);
        EXPECT_EQ(first->record.sortIndex, 1);
        EXPECT_EQ(mindMaps->lastParent(), root);
      });
}

TEST_F(MindMapNodeCommandsTest, ARootMovedIntoATreeGoesBackToWhereItsDragBegan) {
  const auto loose = mindMaps->addNode("loose");
  loose->position = QPointF(300, 400);
  // The first argument is where the drag began. It differs from the node's position of (300, 400)
  // at this moment, so the check after undo proves that the start of the drag is used. Sort index
  // 9 places the node behind its new siblings with 1 and 2.
  CommandMoveMindNodeTo command(QPointF(100, 200), loose, node, {.sortIndex = 9});
  executeAndUndo(
      command,
      [&] {
        EXPECT_EQ(FakeMindMapController::childIds(*node), QStringList({"first", "second", "loose"}));
      },
      [&] {
        EXPECT_EQ(loose->parent.lock(), nullptr);
        EXPECT_EQ(loose->position, QPointF(100, 200));
      });
}

TEST_F(MindMapNodeCommandsTest, DetachingMakesARootWhereTheNodeStandsAndRefusesARoot) {
  mindMaps->remembered = node;
  CommadIndependentNodeFromParent command("first");
  executeAndUndo(
      command,
      [&] {
        EXPECT_EQ(first->parent.lock(), nullptr);
        EXPECT_EQ(first->position, QPointF(10, 20));
        // A detached node leaves no remembered parent; the undo has to bring that back too, not
        // just the tree.
        EXPECT_EQ(mindMaps->lastParent(), nullptr);
      },
      [&] {
        EXPECT_EQ(first->parent.lock(), node);
        EXPECT_EQ(mindMaps->lastParent(), node);
      });
  // The count is taken before the refused command and must not change: a root is turned down
  // before the controller is asked to do anything.
  const auto calls = mindMaps->calls.size();
  EXPECT_FALSE(run(CommadIndependentNodeFromParent("root").excuteAsync()));
  EXPECT_EQ(mindMaps->calls.size(), calls);
}

TEST_F(MindMapNodeCommandsTest, AddedNodeGoesUnderItsParentOrBecomesARootAndUndoRemovesIt) {
  const auto added = std::make_shared<MindNode>();
  added->record.id = "added";
  CommandAddMindNode underParent(added, QPointF(1, 2), node);
  executeAndUndo(
      underParent, [&] { EXPECT_EQ(added->parent.lock(), node); },
      [&] { EXPECT_FALSE(mindMaps->nodeMap.contains("added")); });
  // The same node object can be added again because the undo above removed it. A null parent makes
  // it a root, and then the given position is applied.
  CommandAddMindNode asRoot(added, QPointF(1, 2), nullptr);
  ASSERT_TRUE(run(asRoot.excuteAsync()));
  EXPECT_EQ(added->position, QPointF(1, 2));
}

TEST_F(MindMapNodeCommandsTest, ValueCommandsRestoreExactlyTheRecordedValues) {
  node->record.width = 100;
  node->record.titleTextFontSize = 12;
  node->record.contentTextFontSize = 10;
  // The new width and font sizes come first, then the three old ones that undo writes back: 200,
  // 16, 14 and 100, 12, 10.
  CommadSetMindNodeSize size(node, 200, 16, 14, 100, 12, 10);
  executeAndUndo(
      size,
      [&] {
        EXPECT_EQ(std::tuple(node->record.width, node->record.titleTextFontSize, node->record.contentTextFontSize),
                  std::tuple(200.0, 16.0, 14.0));
      },
      [&] {
        EXPECT_EQ(std::tuple(node->record.width, node->record.titleTextFontSize, node->record.contentTextFontSize),
                  std::tuple(100.0, 12.0, 10.0));
      });

  // Here too the new value precedes the old one.
  CommandSetMindNodeBranchStyle style(node, BranchStyle::frame, BranchStyle::tree1);
  executeAndUndo(
      style, [&] { EXPECT_EQ(node->record.branchStyle, BranchStyle::frame); },
      [&] { EXPECT_EQ(node->record.branchStyle, BranchStyle::tree1); });

  CommandSetMindNodeCollapsed collapse(node, true);
  executeAndUndo(
      collapse, [&] { EXPECT_TRUE(node->record.isCollapsedBranch); },
      [&] { EXPECT_FALSE(node->record.isCollapsedBranch); });

  // The order is the other way round here: the old position, the node, then the new position.
  CommandSetMindNodePosition position(QPointF(0, 0), root, QPointF(7, 8));
  executeAndUndo(
      position, [&] { EXPECT_EQ(root->position, QPointF(7, 8)); }, [&] { EXPECT_EQ(root->position, QPointF(0, 0)); });
  // Unlike root, node hangs below a parent, and setting its position fails.
  EXPECT_FALSE(run(CommandSetMindNodePosition(QPointF(), node, QPointF(1, 1)).excuteAsync()));
}

TEST_F(MindMapNodeCommandsTest, BoardCommandsRestoreTheirValuesAndRecolouringDropsTheBorder) {
  auto board = std::make_shared<MindMapBackgroundBoard>();
  board->id = "board";
  board->fillColor = 0xff112233;
  board->borderColor = 0xff445566;
  board->sortIndex = 1;
  board->setRect(QRectF(0, 0, 10, 10));

  CommandAddMindMapBackgroundBoard add(board);
  executeAndUndo(
      add, [&] { EXPECT_EQ(mindMaps->boards.size(), 1u); }, [&] { EXPECT_TRUE(mindMaps->boards.empty()); });
  // Executes the undone command once more, as a redo would, so that the board is present for the
  // rest of the test.
  ASSERT_TRUE(run(add.excuteAsync()));
  // The board is already there, and adding it a second time fails.
  EXPECT_FALSE(run(CommandAddMindMapBackgroundBoard(board).excuteAsync()));

  CommandSetMindMapBackgroundBoardRect rect(board, QRectF(0, 0, 10, 10), QRectF(5, 5, 20, 30));
  executeAndUndo(
      rect, [&] { EXPECT_EQ(board->rect(), QRectF(5, 5, 20, 30)); },
      [&] { EXPECT_EQ(board->rect(), QRectF(0, 0, 10, 10)); });

  CommandSetMindMapBackgroundBoardStyle recolour(board, 0xff112233, 0xff778899);
  executeAndUndo(
      recolour, [&] { EXPECT_EQ(board->fillColor, 0xff778899u); },
      [&] {
        EXPECT_EQ(board->fillColor, 0xff112233u);
        // The undo brings back the fill colour only; the border colour set at the start stays
        // dropped.
        EXPECT_FALSE(board->borderColor.has_value());
      });

  CommandSetMindMapBackgroundBoardSortIndex restack(board, 1, 4);
  executeAndUndo(
      restack, [&] { EXPECT_EQ(board->sortIndex, 4); }, [&] { EXPECT_EQ(board->sortIndex, 1); });

  CommandDeleteMindMapBackgroundBoard remove(board);
  // The undo must put back the same board object, which the pointer comparison checks.
  executeAndUndo(
      remove, [&] { EXPECT_TRUE(mindMaps->boards.empty()); }, [&] { EXPECT_EQ(mindMaps->boards.front(), board); });
}

TEST_F(MindMapNodeCommandsTest, FreeTextCommandsActOnTheSameObject) {
  auto text = std::make_shared<MindMapFreeText>(MindMapFreeText::Placement{.id = "text", .rect = QRectF(0, 0, 4, 4)},
                                                StyledCharacterList{});
  // Placed in the fake directly, as no command for adding a free text is tested here.
  mindMaps->freeTexts = {text};
  CommandSetMindMapFreeTextRect rect(text, QRectF(0, 0, 4, 4), QRectF(1, 1, 8, 8));
  executeAndUndo(
      rect, [&] { EXPECT_EQ(text->rect(), QRectF(1, 1, 8, 8)); }, [&] { EXPECT_EQ(text->rect(), QRectF(0, 0, 4, 4)); });
  // Acts on the text that the rectangle command has just changed and restored; after the undo the
  // list must hold that very object again.
  CommandDeleteMindMapFreeText remove(text);
  executeAndUndo(
      remove, [&] { EXPECT_TRUE(mindMaps->freeTexts.empty()); }, [&] { EXPECT_EQ(mindMaps->freeTexts.front(), text); });
}

TEST_F(MindMapNodeCommandsTest, CommandsWithoutAMindMapControllerFail) {
  auto board = std::make_shared<MindMapBackgroundBoard>();
  // From here on a lookup of the controller finds nothing, although the fixture still owns the
  // fake.
  tk::Container::instance().remove<MindMapController>(true);
  EXPECT_FALSE(run(CommandAddMindMapBackgroundBoard(board).excuteAsync()));
  EXPECT_FALSE(run(CommandDeleteMindNodeButKeepChildrent("node").excuteAsync()));
  EXPECT_FALSE(run(CommandSetMindNodeCollapsed(node, true).excuteAsync()));
  // Registers the fake again, so that the fixture is torn down in the state it was set up in.
  tk::Container::instance().put<MindMapController>(mindMaps.fake);
}

}  // namespace
