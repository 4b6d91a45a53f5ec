/*
 * Tests the list of mind maps in one study set: renaming, switching and deleting, and the order in
 * which such calls run. The fixture fills two maps with content through repos and plain SQL before
 * loading, with the master map shown first. The tests then compare the list, the shown content and
 * the view transform with the stored rows, and use the change log and the revision counters to
 * tell a real write from a call that changed nothing.
 */
#include "mind_map_controller_fixture.h"

#include "database/repos/study_visual_info_repos.h"
#include "toolkit/async/detach.h"

#include <QDateTime>

namespace mind_map_controller_test {

namespace {

class MindMapListTest : public MindMapControllerImplTest {
 protected:
  // The master map with one node and a board, a second map with a node, a
  // board, a free text and a stroke on its canvas; the master is current.
  void SetUp() override {
    addMap("master", "主脑图", true, 1);
    addMap("second", "第二", false, 2);
    addNodeTo("master", "m1");
    addNodeTo("second", "s1");
    addNodeTo("second", "s2");
    // The column name is quoted because LEFT is a keyword in SQL.
    execute("INSERT INTO MindMapBackgroundBoards (id, studySetId, mindMapId, \"left\", top, width, height, "
            "fillColor, sortIndex, creationTime) VALUES ('mb', 'set', 'master', 0, 0, 10, 10, 0, 0, 0), "
            "('sb', 'set', 'second', 0, 0, 10, 10, 0, 0, 0)");
    execute("INSERT INTO MindMapFreeTexts (id, studySetId, mindMapId, \"left\", top, width, height, styledTextJson, "
            "sortIndex, creationTime, updateTime) VALUES ('st', 'set', 'second', 0, 0, 10, 10, '[]', 0, 0, 0)");
    // A stroke has no map column. It belongs to a map through its filePathName, "mindmap::"
    // followed by the map id, so deleting a map has to find it by that text.
    execute("INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, color, "
            "baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, height, creationTime, "
            "lastUpdateTime) VALUES ('stroke', 'set', 'mindmap::second', 'layer', 0, 0, 0, 0, 1.0, 255, '[1]', 2, 0.0, "
            "0.0, 1.0, 1.0, 0, 0)");
    StudyVisualInfoRepos views;
    ASSERT_TRUE(run(views.insertAsync(StudyVisualInfo{.id = "v", .studySetId = setId, .documentRate = 0.25})));
    // Gives the second map a view of its own, scale 2 and shift 5,6, that a switch can bring back.
    execute("UPDATE StudyVisualInfos SET mindMapPosition = ?", {std::string(R"({"second":[2,0,0,0,0,2,0,0,0,0,1,0,5,6,0,1]})")});
    run(maps->initAsync());
  }
  void addMap(const QString& id, const QString& name, bool master, qint64 createdAtMs) {
    MindMapRepos repos;
    ASSERT_TRUE(run(repos.insertAsync(MindMap{.id = id,
                                              .studySetId = setId,
                                              .name = name,
                                              .isMaster = master,
                                              .creationTime = QDateTime::fromMSecsSinceEpoch(createdAtMs)},
                                      *database())));
  }
  // Takes the map as an argument, unlike insertNode, and sets no parent, so each of these nodes is
  // a root.
  void addNodeTo(const QString& mapId, const QString& id) {
    MindMapNode row{.id = id, .studySetId = setId, .mindMapId = mapId};
    row.width = 88;
    MindMapNodeRepos repos;
    ASSERT_TRUE(run(repos.insertAsync(row, *database())));
  }
  QStringList listed() const {
    QStringList ids;
    for (const MindMap& map : maps->mindMaps) ids << map.id + "=" + map.name;
    return ids;
  }
  QStringList nodeIds() const {
    QStringList ids;
    for (const auto& [id, node] : maps->nodes()) ids << id;
    return ids;
  }
  QString storedViews() {
    return QString::fromStdString(query("SELECT mindMapPosition FROM StudyVisualInfos")[0].at("mindMapPosition").get<std::string>());
  }
  // Counts rows straight from the table, independent of what the controller holds in memory.
  std::size_t rowsOf(const QString& table, const QString& where) {
    return query("SELECT * FROM " + table + " WHERE " + where).size();
  }
  qint64 listRevision() { return maps->mindMapListRevision().value(); }
};

TEST_F(MindMapListTest, RenamingTrimsRefusesBlanksAndWritesOnlyAChange) {
  struct Case {
    QString id, name;
    bool answer;
    QString stored;
  };
  // The name is trimmed before it is compared, so "  第二 " equals the stored name and succeeds
  // without a write. Blank names and unknown ids answer false. Only the last case stores something
  // new.
  const Case cases[] = {
      {"second", "第二", true, "第二"},
      {"second", "  第二 ", true, "第二"},
      {"second", " \t ", false, "第二"},
      {"gone", "新", false, "第二"},
      {"second", "  新名字 ", true, "新名字"},
  };
  for (const Case& c : cases) {
    changes().clear();
    const qint64 revision = listRevision();
    EXPECT_EQ(run(maps->renameMindMapAsync(c.id, c.name)), c.answer) << c.name.toStdString();
    EXPECT_EQ(query("SELECT name FROM MindMaps WHERE id = 'second'")[0].at("name").get<std::string>(),
              c.stored.toStdString());
    // True for the last case alone, which must log one change and raise the list revision by one.
    // The others must do neither.
    const bool wrote = c.stored != "第二";
    EXPECT_EQ(changes().size(), wrote ? 1u : 0u) << c.name.toStdString();
    EXPECT_EQ(listRevision(), revision + (wrote ? 1 : 0));
  }
  EXPECT_EQ(listed(), (QStringList{"master=主脑图", "second=新名字"}));

  // The current map carries its name too, so a rename has to reach it as well, and only once the
  // write has succeeded.
  ASSERT_TRUE(run(maps->switchMindMapAsync("second")));
  refuse("UPDATE", "MindMaps");
  EXPECT_FALSE(run(maps->renameMindMapAsync("second", "又一个")));
  EXPECT_EQ(maps->currentMindmap->name, "新名字");
  allow("UPDATE", "MindMaps");
  EXPECT_TRUE(run(maps->renameMindMapAsync("second", "又一个")));
  EXPECT_EQ(maps->currentMindmap->name, "又一个");
}

TEST_F(MindMapListTest, SwitchingKeepsTheOldViewAndLeavesTheNewOneUnplaced) {
  maps->transformationController.set(QTransform(3, 0, 0, 3, 10, 20));
  // Marks the view as placed, as it would be once the map has been shown.
  maps->viewPositioned = true;
  maps->selectNode("m1");
  const QString before = storedViews();
  // Switching to the map already shown succeeds but changes nothing: no view is stored and the
  // transform stays.
  EXPECT_TRUE(run(maps->switchMindMapAsync("master")));
  EXPECT_EQ(storedViews(), before);
  EXPECT_EQ(maps->transformationController.value(), QTransform(3, 0, 0, 3, 10, 20));
  EXPECT_FALSE(run(maps->switchMindMapAsync("gone")));

  const qint64 nodeRevision = maps->nodeRevision().value();
  const qint64 images = maps->imageRefreshRevision.value();
  EXPECT_TRUE(run(maps->switchMindMapAsync("second")));
  EXPECT_TRUE(maps->isCurrentMindMap("second"));
  EXPECT_EQ(nodeIds(), (QStringList{"s1", "s2"}));
  EXPECT_EQ(maps->backgroundBoards.size(), 1u);
  EXPECT_EQ(maps->freeTexts.size(), 1u);
  EXPECT_FALSE(maps->selectedNode);
  // The old transform must not leak into the new map. It is reset and marked as neither placed nor
  // restored until the viewer asks for the stored view.
  EXPECT_EQ(maps->transformationController.value(), QTransform());
  EXPECT_FALSE(maps->viewPositioned);
  EXPECT_FALSE(maps->viewStateRestored);
  EXPECT_GT(maps->nodeRevision().value(), nodeRevision);
  EXPECT_GT(maps->imageRefreshRevision.value(), images);
  const tk::Json views = tk::json::parse(storedViews().toStdString());
  // Index 0 holds the horizontal scale and index 12 the horizontal shift. The master's view was
  // saved on leaving, and the entry of the second map was not overwritten.
  EXPECT_EQ(views.at("master").at(0).get<double>(), 3.0);
  EXPECT_EQ(views.at("second").at(12).get<double>(), 5.0);
  // The new map's own view comes back when the viewer asks.
  EXPECT_TRUE(run(maps->restoreSavedViewStateAsync()));
  EXPECT_EQ(maps->transformationController.value(), QTransform(2, 0, 0, 2, 5, 6));
}

TEST_F(MindMapListTest, DeletingTheCurrentMapRemovesAllItsRowsAndShowsTheFirstLeft) {
  ASSERT_TRUE(run(maps->switchMindMapAsync("second")));
  maps->transformationController.set(QTransform(4, 0, 0, 4, 1, 1));
  maps->viewPositioned = true;
  // Cleared after the switch, so the log below holds just what the delete wrote.
  changes().clear();
  EXPECT_TRUE(run(maps->deleteMindMapAsync("second")));
  for (const auto& [table, where] : std::vector<std::pair<QString, QString>>{
           {"MindMaps", "id = 'second'"},
           {"MindMapNodes", "mindMapId = 'second'"},
           {"MindMapBackgroundBoards", "mindMapId = 'second'"},
           {"MindMapFreeTexts", "mindMapId = 'second'"},
           {"DrawPaths", "filePathName = 'mindmap::second'"}}) {
    EXPECT_EQ(rowsOf(table, where), 0u) << table.toStdString();
  }
  EXPECT_EQ(rowsOf("MindMapNodes", "mindMapId = 'master'"), 1u);
  // The delete has to log the removed content as well as the map, so the nodes, texts and strokes
  // are looked up by their own ids.
  QStringList deletes;
  for (const auto& change : changes()) deletes << change.objectType + ":" + change.objectId;
  EXPECT_TRUE(deletes.contains("MindMap:second"));
  EXPECT_TRUE(deletes.contains("MindMapNode:s2"));
  EXPECT_TRUE(deletes.contains("MindMapFreeText:st"));
  EXPECT_TRUE(deletes.contains("DrawPath:stroke"));

  EXPECT_EQ(listed(), QStringList{"master=主脑图"});
  EXPECT_TRUE(maps->isCurrentMindMap("master"));
  EXPECT_EQ(nodeIds(), QStringList{"m1"});
  // Reset as a switch resets: the deleted map's view is not carried over.
  EXPECT_EQ(maps->transformationController.value(), QTransform());
  EXPECT_FALSE(maps->viewPositioned);
  // The last map stays.
  EXPECT_FALSE(run(maps->deleteMindMapAsync("master")));
  EXPECT_EQ(rowsOf("MindMaps", "1"), 1u);
}

TEST_F(MindMapListTest, DeletingAnotherMapLeavesTheShownOneAsItWas) {
  maps->selectNode("m1");
  maps->transformationController.set(QTransform(2, 0, 0, 2, 7, 7));
  // Taken before the delete, because both counters are expected to rise even though the map on
  // screen stays the same.
  const qint64 revision = listRevision();
  const qint64 boards = maps->boardRevision.value();
  EXPECT_TRUE(run(maps->deleteMindMapAsync("second")));
  EXPECT_TRUE(maps->isCurrentMindMap("master"));
  EXPECT_EQ(maps->selectedNode, at("m1"));
  EXPECT_EQ(maps->transformationController.value(), QTransform(2, 0, 0, 2, 7, 7));
  EXPECT_GT(listRevision(), revision);
  EXPECT_GT(maps->boardRevision.value(), boards);
}

TEST_F(MindMapListTest, AFailedDeleteKeepsEveryRowAndTheMapInTheList) {
  // The master map itself may go while another remains.
  refuse("DELETE", "MindMapFreeTexts");
  ASSERT_TRUE(run(maps->switchMindMapAsync("second")));
  EXPECT_FALSE(run(maps->deleteMindMapAsync("second")));
  EXPECT_TRUE(messages.contains("删除整张脑图失败: "));
  EXPECT_EQ(rowsOf("MindMapNodes", "mindMapId = 'second'"), 2u);
  EXPECT_EQ(rowsOf("MindMapBackgroundBoards", "mindMapId = 'second'"), 1u);
  EXPECT_EQ(rowsOf("MindMapFreeTexts", "mindMapId = 'second'"), 1u);
  EXPECT_EQ(rowsOf("DrawPaths", "filePathName = 'mindmap::second'"), 1u);
  EXPECT_EQ(rowsOf("MindMaps", "id = 'second'"), 1u);
  EXPECT_EQ(listed().size(), 2);
  EXPECT_TRUE(maps->isCurrentMindMap("second"));
  // The shown map keeps its nodes in memory too, since nothing may be dropped before the delete
  // has gone through.
  EXPECT_EQ(nodeIds(), (QStringList{"s1", "s2"}));
  allow("DELETE", "MindMapFreeTexts");
  EXPECT_TRUE(run(maps->deleteMindMapAsync("master")));
  EXPECT_EQ(listed(), QStringList{"second=第二"});
}

TEST_F(MindMapListTest, ASwitchAndADeleteStartedTogetherRunOneAfterTheOther) {
  bool switched = false;
  bool deleted = false;
  // Takes the task by value, so the coroutine owns it while it is suspended. The flag is a
  // reference, so the local it points to must live until the task has ended.
  const auto record = [](QCoro::Task<bool> task, bool& into) -> QCoro::Task<> { into = co_await std::move(task); };
  // Both are started without waiting. The delete comes first, so by the time the switch runs its
  // map is gone and it answers false.
  tk::detach(record(maps->deleteMindMapAsync("second"), deleted), "delete");
  tk::detach(record(maps->switchMindMapAsync("second"), switched), "switch");
  // Queued behind both, so both have ended once it has.
  run(maps->renameMindMapAsync("master", "主脑图"));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(switched);
  EXPECT_TRUE(maps->isCurrentMindMap("master"));

  // Before initAsync no map is current, so the question is answered with false.
  auto fresh = makeMaps();
  EXPECT_FALSE(fresh->isCurrentMindMap("master"));
}

}  // namespace

}  // namespace mind_map_controller_test
