#include "controllers/mind_map_controller_impl.h"

#include "../pages/command/fake_card_controller.h"
#include "../pages/command/registered_fake.h"
#include "app/database/repos_test_fixture.h"

#include <QDateTime>

namespace mind_map_controller_test {

using tk::test::run;

class MindMapControllerImplTest : public ReposTest {
 protected:
  std::shared_ptr<MindMapControllerImpl> makeMaps() {
    auto made = std::make_shared<MindMapControllerImpl>(StudySet{.id = setId, .name = "s", .dir = "s"});
    made->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    return made;
  }
  void refuse(const QString& when, const QString& table, const QString& condition = "1") {
    execute(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %1 ON %2 WHEN %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(when, table, condition));
  }
  void allow(const QString& when, const QString& table) {
    execute(QStringLiteral("DROP TRIGGER refuse_%1_%2").arg(when, table));
  }
  void insertMap(const QString& id) {
    MindMapRepos repos;
    ASSERT_TRUE(run(repos.insertAsync(MindMap{.id = id, .studySetId = setId, .name = "m", .isMaster = true}, *database())));
  }
  void insertNode(const QString& id, std::optional<QString> parent, qint64 sortIndex, double x = 0, double y = 0) {
    MindMapNode row{.id = id, .studySetId = setId, .mindMapId = "map"};
    row.parentId = parent;
    row.sortIndex = sortIndex;
    row.positionX = x;
    row.positionY = y;
    row.width = 88;
    row.cardId = "card-" + id;
    MindMapNodeRepos repos;
    ASSERT_TRUE(run(repos.insertAsync(row, *database())));
  }
  // The node rows as "id<parent:sortIndex", in id order.
  QStringList nodeRows() {
    QStringList rows;
    for (const auto& row : query("SELECT id, parentId, sortIndex FROM MindMapNodes ORDER BY id")) {
      const auto& parent = row.at("parentId");
      rows << QString::fromStdString(row.at("id").get<std::string>()) + "<" +
                  (parent.is_null() ? QString() : QString::fromStdString(parent.get<std::string>())) + ":" +
                  QString::number(row.at("sortIndex").get<qint64>());
    }
    return rows;
  }
  std::shared_ptr<MindNode> newNode(const QString& id) {
    auto made = std::make_shared<MindNode>();
    made->record.id = id;
    made->record.studySetId = setId;
    made->record.mindMapId = maps->currentMindmap->id;
    made->record.cardId = "card-" + id;
    return made;
  }
  std::shared_ptr<MindNode> at(const QString& id) { return maps->nodes().at(id); }

  const QString setId = "set";
  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps = makeMaps();
};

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
  child->addChild(child, grandChild, 7);

  refuse("INSERT", "MindMapNodes", "NEW.id = 'grand'");
  EXPECT_FALSE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
  EXPECT_EQ(nodeRows(), QStringList{"root<:1"});
  EXPECT_TRUE(at("root")->children.empty());
  EXPECT_FALSE(maps->nodes().contains("child"));
  EXPECT_TRUE(messages.contains("insert child transaction failed"));

  allow("INSERT", "MindMapNodes");
  EXPECT_TRUE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
  EXPECT_EQ(nodeRows(), (QStringList{"child<root:5", "grand<child:7", "root<:1"}));
  EXPECT_EQ(maps->nodeTrees.size(), 1u);
  // The same ids again are refused without a write.
  EXPECT_FALSE(run(maps->addNodeAndChildrenAsync(at("root"), child, 0, 0, 5)));
}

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
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  EXPECT_TRUE(run(maps->moveNoteToAsync(at("root"), at("loose"), std::nullopt, {.childInsertIndex = 2})));
  EXPECT_EQ(maps->nodeTrees.size(), 1u);
  const auto& children = at("root")->children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children.back()->id(), "loose");
  EXPECT_GE(children[0]->record.sortIndex, before);
  EXPECT_EQ(children[1]->record.sortIndex, children[0]->record.sortIndex + 1000);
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
  refuse("DELETE", "MindMapNodes", "OLD.id = 'a'");
  EXPECT_FALSE(run(maps->deleteNodeAndChildrentAsync(at("a"))));
  EXPECT_EQ(at("root")->children.front()->id(), "a");
  EXPECT_EQ(nodeRows().size(), 3);
  allow("DELETE", "MindMapNodes");
  EXPECT_TRUE(run(maps->deleteNodeAndChildrentAsync(at("root"))));
  EXPECT_TRUE(maps->nodeTrees.empty());
  EXPECT_TRUE(nodeRows().isEmpty());
}

TEST_F(MindMapControllerImplTest, BranchStyleShowsAtOnceAndIsPutBackWhenItsWriteFails) {
  insertMap("map");
  insertNode("root", std::nullopt, 1);
  insertNode("a", "root", 10);
  run(maps->initAsync());
  EXPECT_TRUE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::tree1)));
  refuse("UPDATE", "MindMapNodes");
  EXPECT_FALSE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::frame)));
  EXPECT_EQ(at("root")->record.branchStyle, BranchStyle::tree1);
  EXPECT_FALSE(at("root")->frameRect);
  allow("UPDATE", "MindMapNodes");
  EXPECT_TRUE(run(maps->setNodeBranchStyleAsync(at("root"), BranchStyle::frame)));
  EXPECT_TRUE(at("root")->frameRect);
  EXPECT_EQ(query("SELECT branchStyle FROM MindMapNodes WHERE id = 'root'")[0].at("branchStyle").get<qint64>(), 1);
}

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
  maps->selectNodeByCardId("card-none");
  EXPECT_FALSE(maps->selectedNode);
  maps->selectNodeByCardId("card-one");
  EXPECT_EQ(maps->selectedNode, at("one"));
  EXPECT_EQ(cards->calls.filter("select:").size(), 1);
}

TEST_F(MindMapControllerImplTest, NewCardNodesStepDownAStaircaseBeforeTheViewIsMeasured) {
  run(maps->initAsync());
  const auto card = cards->addCard("card-first", {"x"});
  auto first = maps->buildCardMindNode(*card);
  const QPointF at1 = maps->calculateNewCardNodePosition(*first, *card);
  EXPECT_NEAR(at1.x(), 1500 - first->width() / 2, 1e-9);
  ASSERT_TRUE(run(maps->addNodeAndChildrenAsync(nullptr, first, at1.x(), at1.y(), std::nullopt)));
  auto second = maps->buildCardMindNode(*card);
  const QPointF at2 = maps->calculateNewCardNodePosition(*second, *card);
  EXPECT_NEAR(at2.x(), first->rect().left() + 20, 1e-9);
  EXPECT_NEAR(at2.y() - second->height / 2, first->rect().bottom() + 20, 1e-9);
}

TEST_F(MindMapControllerImplTest, ViewportOperations) {
  run(maps->initAsync());
  EXPECT_FALSE(maps->viewPortCanvasRect());
  maps->viewportSize = QSizeF(800, 600);
  maps->focusViewPortOnRect(QRectF(100, 100, 0, 0));
  EXPECT_NEAR(maps->viewPortCanvasRect()->center().x(), 100, 1e-3);
  EXPECT_NEAR(800 / maps->viewPortCanvasRect()->width(), MindMapControllerImpl::maxScale, 1e-3);
  maps->focusViewPortOn(QPointF(0, 0), 2);
  const QMatrix4x4 before = maps->transformationController.value();
  maps->comfirmVisual(QRectF(-10, -10, 20, 20));
  EXPECT_EQ(maps->transformationController.value(), before);
  maps->comfirmVisual(QRectF(0, 0, 1000, 10));
  EXPECT_NEAR(maps->viewPortCanvasRect()->width(), 1000 * 800 / 752.0, 1e-2);
}

}  // namespace mind_map_controller_test
