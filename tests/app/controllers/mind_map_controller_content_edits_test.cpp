/*
 * Checks that edits to nodes, background boards and free texts reach memory and the database
 * together or not at all. The fixture loads a small map, adds one board and one free text through
 * the controller and keeps pointers to those same objects, which the tests then edit and read
 * back. A table of cases runs its edits first with updates refused by a trigger, then with the
 * trigger dropped, and compares a text summary of the object around both runs. The other tests
 * cover edits that must not write and selections that must not outlive their item.
 */
#include "mind_map_controller_fixture.h"

#include <QDateTime>

#include <functional>

namespace mind_map_controller_test {

namespace {

// Makes one styled character per QChar, that is per UTF-16 unit, so a character outside the basic
// plane would be split in two. The texts used here have none.
StyledCharacterList freeTextCharacters(const QString& text) {
  StyledCharacterList characters;
  for (const QChar c : text) characters.push_back(StyledCharacter(QString(c), TextStyle{.fontSize = 12.0}));
  return characters;
}

QString rectSummary(const QRectF& r) {
  return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

class MindMapContentEditTest : public MindMapControllerImplTest {
 protected:
  // The rows of the map and its nodes go in before initAsync, which reads them. The board and the
  // text are added afterwards through the controller, so the two members are the very objects it
  // holds, and an edit can be seen on them directly.
  void SetUp() override {
    insertMap("map");
    insertNode("root", std::nullopt, 1, 10, 20);
    insertNode("child", "root", 1);
    run(maps->initAsync());
    board = std::make_shared<MindMapBackgroundBoard>(MindMapBackgroundBoard{
        .id = "board", .studySetId = setId, .mindMapId = "map", .width = 200, .height = 100, .fillColor = 0x11223344,
        .borderColor = 0xFF000000});
    ASSERT_TRUE(run(maps->addBackgroundBoardAsync(board)));
    text = std::make_shared<MindMapFreeText>(
        MindMapFreeText::Placement{.id = "text", .studySetId = setId, .mindMapId = "map",
                                   .rect = QRectF(5, 5, 40, 10), .creationTime = QDateTime::currentDateTime(),
                                   .updateTime = QDateTime::currentDateTime()},
        freeTextCharacters("旧"));
    ASSERT_TRUE(run(maps->addMindMapFreeTextAsync(text)));
  }
  // Puts the fields that the node cases change into one string, so a single comparison catches a
  // change in any of them and a failure prints both states.
  QString nodeState(const QString& id) {
    const auto node = at(id);
    return QStringLiteral("%1,%2 w%3 t%4 c%5 %6")
        .arg(node->position.x())
        .arg(node->position.y())
        .arg(node->width())
        .arg(node->record.titleTextFontSize)
        .arg(node->record.contentTextFontSize)
        .arg(node->record.isCollapsedBranch);
  }
  // A missing border prints as 0, so dropping the opaque black border set in SetUp changes the
  // summary from 4278190080 to 0.
  QString boardState() {
    return rectSummary(board->rect()) + QStringLiteral(" %1 %2 %3")
                                         .arg(board->fillColor)
                                         .arg(board->borderColor.value_or(0))
                                         .arg(board->sortIndex);
  }
  QString textState() { return rectSummary(text->rect()) + " " + text->styledTextJson; }

  std::shared_ptr<MindMapBackgroundBoard> board;
  std::shared_ptr<MindMapFreeText> text;
};

// Every edit that is refused by the database leaves memory as it was and
// answers false; allowed, the same edit is applied and stored.
TEST_F(MindMapContentEditTest, ARefusedWriteLeavesMemoryAsItWas) {
  struct Case {
    const char* name;
    const char* table;
    // A function and not a ready task, because the case runs its edit twice and each run needs a
    // new coroutine.
    std::function<QCoro::Task<bool>()> edit;
    std::function<QString()> state;
  };
  // The cases share the same objects and run in order, so each starts from what the one before
  // left: the text content case finds the rectangle at 7,8 and takes it back to 5,5. The root
  // position case also prints the child, so a child shifted ahead of a refused write would show.
  const std::vector<Case> cases = {
      {"root position", "MindMapNodes", [&] { return maps->setPositionAsync(at("root"), QPointF(50, 60)); },
       [&] { return nodeState("root") + " | " + nodeState("child"); }},
      {"node size", "MindMapNodes", [&] { return maps->setNodeSizeAsync(at("root"), 14, 200, 20); },
       [&] { return nodeState("root"); }},
      {"collapse", "MindMapNodes", [&] { return maps->setNodeCollapsedAsync(at("root"), true); },
       [&] { return nodeState("root"); }},
      {"board rect", "MindMapBackgroundBoards",
       [&] { return maps->setBackgroundBoardRectAsync(board, QRectF(1, 2, 300, 150)); }, [&] { return boardState(); }},
      {"board style", "MindMapBackgroundBoards", [&] { return maps->setBackgroundBoardStyleAsync(board, 0x55667788); },
       [&] { return boardState(); }},
      {"board order", "MindMapBackgroundBoards", [&] { return maps->setBackgroundBoardSortIndexAsync(board, 9); },
       [&] { return boardState(); }},
      {"text rect", "MindMapFreeTexts",
       [&] { return maps->setMindMapFreeTextRectAsync(QRectF(7, 8, 60, 12), text); }, [&] { return textState(); }},
      {"text content", "MindMapFreeTexts",
       [&] { return maps->setMindMapFreeTextContentAsync(QRectF(5, 5, 80, 20), freeTextCharacters("新的"), text); },
       [&] { return textState(); }},
  };
  for (const Case& c : cases) {
    const QString before = c.state();
    refuse("UPDATE", c.table);
    EXPECT_FALSE(run(c.edit())) << c.name;
    EXPECT_EQ(c.state(), before) << c.name;
    // The trigger has to go before the next round: its name is built from operation and table, and
    // the next case often creates the same one again.
    allow("UPDATE", c.table);
    EXPECT_TRUE(run(c.edit())) << c.name;
    EXPECT_NE(c.state(), before) << c.name;
  }
  // The style case passed a fill colour and no border, which clears the border instead of keeping
  // the old one.
  EXPECT_EQ(board->borderColor, std::nullopt);
  const auto stored = query("SELECT positionX, positionY FROM MindMapNodes WHERE id = 'root'");
  EXPECT_EQ(stored[0].at("positionX").get<double>(), 50.0);
  // Logged by the refused run of the collapse case.
  EXPECT_TRUE(messages.contains("保存脑图折叠状态失败: node=root collapsed=true"));
}

TEST_F(MindMapContentEditTest, EditsOnObjectsOfNoMapOrWithoutChangeWriteNothing) {
  changes().clear();
  // A child is refused a position of its own, while the root in the test above accepts one.
  EXPECT_FALSE(run(maps->setPositionAsync(at("child"), QPointF(1, 1))));
  // The root is already unfolded, so the answer is true although nothing is written.
  EXPECT_TRUE(run(maps->setNodeCollapsedAsync(at("root"), false)));
  // A copy with the same id and values but another address. The refusals below show that the
  // controller goes by the object it holds, not by the id.
  auto stranger = std::make_shared<MindMapBackgroundBoard>(*board);
  EXPECT_FALSE(run(maps->setBackgroundBoardRectAsync(stranger, QRectF(0, 0, 1, 1))));
  EXPECT_FALSE(run(maps->addBackgroundBoardAsync(stranger)));
  EXPECT_FALSE(run(maps->deleteBackgroundBoardAsync(stranger)));
  EXPECT_TRUE(changes().empty());
}

TEST_F(MindMapContentEditTest, FoldingAwayTheSelectedNodeAndDeletingSelectedItemsClearTheirSelection) {
  maps->selectNode("child", false);
  // Folding the root hides its child, and a hidden node must not stay selected.
  ASSERT_TRUE(run(maps->setNodeCollapsedAsync(at("root"), true)));
  EXPECT_FALSE(maps->selectedNode);

  maps->selectBackgroundBoard("board");
  ASSERT_TRUE(run(maps->deleteBackgroundBoardAsync(board)));
  EXPECT_FALSE(maps->selectedBackgroundBoard);
  maps->selectFreeText("text");
  ASSERT_TRUE(run(maps->deleteMindMapFreeTextAsync(text)));
  EXPECT_FALSE(maps->selectedFreeText);
  EXPECT_TRUE(query("SELECT id FROM MindMapFreeTexts").empty());
  // The undo of a delete puts the same object back.
  EXPECT_TRUE(run(maps->addMindMapFreeTextAsync(text)));
  EXPECT_EQ(maps->freeTexts.size(), 1u);
}

}  // namespace

}  // namespace mind_map_controller_test
