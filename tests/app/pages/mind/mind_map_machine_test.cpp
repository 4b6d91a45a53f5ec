#include "pages/mind/mind_map_machine.h"

#include "../command/fake_card_controller.h"
#include "../command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/mind_map_controller_impl.h"
#include "pages/command/command_manager.h"

namespace mind_map_machine_test {

using tk::test::run;

class MindMapMachineTest : public ReposTest {
 protected:
  void SetUp() override {
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<CommandManager>(std::make_shared<CommandManager>());
    run(maps->initAsync());
  }
  void TearDown() override {
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<MindMapController>(true);
  }
  void tap(MindMapMachine& machine, const QString& label) { run(machine._handdleNodeToolTapAsync(nullptr, label)); }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps =
      std::make_shared<MindMapControllerImpl>(StudySet{.id = "set", .name = "s", .dir = "s"});
  QStringList notices;
};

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
  EXPECT_FALSE(machine.pendingCanvasPoint);
  const qint64 first = rows[0].at("sortIndex").get<qint64>();

  machine.pendingCanvasPoint = QPointF(600, 20);
  tap(machine, "背景板");
  ASSERT_EQ(query("SELECT id FROM MindMapBackgroundBoards").size(), 2u);
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 1);

  // A spot on a board selects it instead.
  machine.pendingCanvasPoint = QPointF(20, 30);
  tap(machine, "背景板");
  EXPECT_EQ(query("SELECT id FROM MindMapBackgroundBoards").size(), 2u);
  ASSERT_TRUE(maps->selectedBackgroundBoard);
  EXPECT_EQ(maps->selectedBackgroundBoard->sortIndex, first);

  tap(machine, "置顶");
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 2);
  // The topmost one raised again still goes above all.
  tap(machine, "置顶");
  EXPECT_EQ(maps->backgroundBoards.back()->sortIndex, first + 3);
  tap(machine, "置底");
  EXPECT_EQ(maps->backgroundBoards.front()->sortIndex, first);
  EXPECT_EQ(query("SELECT sortIndex FROM MindMapBackgroundBoards ORDER BY sortIndex")[0].at("sortIndex").get<qint64>(),
            first);
}

TEST_F(MindMapMachineTest, EditShowsANoticeUntilTheCardEditorExists) {
  cards->addCard("card", {"c"});
  auto node = std::make_shared<MindNode>();
  node->record.id = "n";
  node->record.studySetId = "set";
  node->record.mindMapId = maps->currentMindmap->id;
  node->record.cardId = "card";
  ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, node, 0, 0, std::nullopt)));
  maps->selectNode("n", false);
  MindMapMachine machine({}, [this](const QString& text) { notices << text; });
  tap(machine, "编辑");
  EXPECT_EQ(notices, QStringList{"卡片编辑器暂不可用"});
}

TEST(MindMapMachineRulesTest, TreesAreDeletedDeepestLevelFirstLeftToRight) {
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
  b1->record.cardId.reset();
  EXPECT_EQ(MindMapMachine::_descendantNodeIdsDeepestFirst(*root), (QStringList{"b1x", "a1", "a2", "b1", "a", "b"}));
  EXPECT_EQ(MindMapMachine::_descendantCardIdsDeepestFirst(*root),
            (QStringList{"card-b1x", "card-a1", "card-a2", "card-a", "card-b"}));
}

TEST(MindMapMachineRulesTest, ToolbarPlacementTable) {
  const QSizeF screen(1000, 800);
  const QSizeF size(200, 30);
  struct Case {
    QRectF anchor;
    bool below;
    QPointF toolbar;
    QPointF arrow;
  };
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

}  // namespace mind_map_machine_test
