/*
 * Gives the controller tests a database, a fake card controller and a controller for one study
 * set. Tests insert rows through the repos, call initAsync to load them and then act on the
 * controller; writes can be made to fail with SQLite triggers that are created and dropped by
 * name.
 */
#pragma once

#include "controllers/mind_map_controller_impl.h"

#include "../pages/command/fake_card_controller.h"
#include "../pages/command/registered_fake.h"
#include "app/database/repos_test_fixture.h"

namespace mind_map_controller_test {

using tk::test::run;

class MindMapControllerImplTest : public ReposTest {
 protected:
  std::shared_ptr<MindMapControllerImpl> makeMaps() {
    auto made = std::make_shared<MindMapControllerImpl>(StudySet{.id = setId, .name = "s", .dir = "s"});
    // Replaces the diagnostics hook with one that does nothing.
    made->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    return made;
  }
  // Makes matching writes fail until allow is called with the same operation and table. The
  // condition may use NEW or OLD to pick a row, and the default 1 matches every row. ABORT undoes
  // just the failing statement, so rolling back earlier ones in the transaction is left to the
  // code under test.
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
    // Ties the node to a card by name, so a test that wants a real card adds "card-" plus the node
    // id.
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
  // Needs a loaded map, since it reads the current map's id. The node is not yet part of the tree
  // or the database.
  std::shared_ptr<MindNode> newNode(const QString& id) {
    auto made = std::make_shared<MindNode>();
    made->record.id = id;
    made->record.studySetId = setId;
    made->record.mindMapId = maps->currentMindmap->id;
    made->record.cardId = "card-" + id;
    return made;
  }
  std::shared_ptr<MindNode> at(const QString& id) { return maps->nodes().at(id); }

  // Must stay above maps: members are initialised in the order of declaration, and makeMaps reads
  // this id.
  const QString setId = "set";
  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps = makeMaps();
};

}  // namespace mind_map_controller_test
