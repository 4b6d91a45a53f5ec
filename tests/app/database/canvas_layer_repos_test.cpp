/*
 * Runs the canvas configuration and document layer repositories against the fixture's database and
 * checks what they return, what they write to the change journal and which messages they report.
 * Successful single writes add one journal entry, while failed writes add none, so the tests count
 * changes() as well as reading rows back. The layer calls that take a database are given the
 * fixture's own. The last test needs no database and covers how a layer is read from its row map.
 */
#include "database/repos/document_layer_repos.h"
#include "database/repos/infinite_canvas_config_repos.h"

#include "repos_test_fixture.h"

namespace {

using tk::test::run;

// Both timestamps get the same value, in milliseconds since the epoch. Study set "s" and file
// "a.pdf" are fixed, so a test wanting another file overwrites filePathName afterwards.
DocumentLayer storedLayer(const QString& id, qint64 sortIndex, qint64 createdAt) {
  return {.id = id,
          .studySetId = "s",
          .filePathName = "a.pdf",
          .name = "图层" + id,
          .sortIndex = sortIndex,
          .isVisible = true,
          .isLocked = false,
          .creationTime = QDateTime::fromMSecsSinceEpoch(createdAt),
          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(createdAt)};
}

// Keeps the order of the layers, so comparing the result also checks the sorting.
QStringList layerIdsOf(const std::vector<DocumentLayer>& layers) {
  QStringList ids;
  for (const auto& l : layers) ids << l.id;
  return ids;
}

using CanvasConfigReposTest = ReposTest;
using DocumentLayerReposTest = ReposTest;

TEST_F(CanvasConfigReposTest, ConfigurationsAreJournaledUnderStudySetAndScope) {
  InfiniteCanvasConfigRepos repos;
  const InfiniteCanvasConfig config{"s", "mindmap::m1", InfiniteCanvasBackgroundStyle::lightDot};
  ASSERT_TRUE(run(repos.insertAsync(config)));
  // The same study set and scope a second time is refused with a message; it does not overwrite
  // the row.
  EXPECT_FALSE(run(repos.insertAsync(config)));
  EXPECT_TRUE(messages.contains("添加zeri配置失败: "));
  ASSERT_TRUE(run(repos.updateAsync(config.copyWith(InfiniteCanvasBackgroundStyle::squareGrid))));
  EXPECT_FALSE(run(repos.updateAsync({"s", "missing.canvas", InfiniteCanvasBackgroundStyle::pureWhite})));

  // Four writes were tried, but the repeated insert and the update of a missing row leave no
  // entry.
  ASSERT_EQ(changes().size(), 2u);
  for (const auto& change : changes()) {
    EXPECT_EQ(change.objectId, "s::mindmap::m1");
    EXPECT_EQ(change.objectType, "InfiniteCanvasConfig");
    EXPECT_EQ(change.studySetId, "s");
  }
  // Compares the dumped text, so the key order counts too. The scope is stored under filePathName,
  // and squareGrid is written as 2.
  EXPECT_EQ(changes()[1].rowMap.dump(), R"({"studySetId":"s","filePathName":"mindmap::m1","backgroundStyle":2})");
  EXPECT_EQ(run(repos.getAsync("s", "mindmap::m1"))->backgroundStyle, InfiniteCanvasBackgroundStyle::squareGrid);
  EXPECT_FALSE(run(repos.getAsync("s", "other")));
  EXPECT_EQ(run(repos.getListAsync("s")).size(), 1u);

  // Plain SQL gets past the repository's own writing. A row holding 3 drops out of the list
  // instead of making the read fail.
  execute("UPDATE InfiniteCanvasConfigs SET backgroundStyle = 3");
  EXPECT_TRUE(run(repos.getListAsync("s")).empty());
  EXPECT_EQ(toString(InfiniteCanvasBackgroundStyle::pureWhite), "InfiniteCanvasBackgroundStyle.pureWhite");
}

TEST_F(DocumentLayerReposTest, LayersComeBySortIndexThenCreationTime) {
  DocumentLayerRepos repos;
  // Inserted in neither expected order: "top" leads with index 0, then "early" (100) precedes
  // "late" (300) because both have index 1.
  for (const auto& l : {storedLayer("late", 1, 300), storedLayer("top", 0, 500), storedLayer("early", 1, 100)}) {
    ASSERT_TRUE(run(repos.insertAsync(l, *database())));
  }
  auto other = storedLayer("elsewhere", 0, 0);
  other.filePathName = "b.pdf";
  ASSERT_TRUE(run(repos.insertAsync(other, *database())));
  EXPECT_EQ(layerIdsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"top", "early", "late"}));
  // The study set list crosses files: "elsewhere" ties with "top" on index 0 and wins by creation
  // time, 0 before 500.
  EXPECT_EQ(layerIdsOf(run(repos.getListByStudysetAsync("s"))), QStringList({"elsewhere", "top", "early", "late"}));
  EXPECT_EQ(changes().size(), 4u);
}

TEST_F(DocumentLayerReposTest, ListUpdatesAreAllOrNothing) {
  DocumentLayerRepos repos;
  ASSERT_TRUE(run(repos.insertAsync(storedLayer("a", 0, 1), *database())));
  ASSERT_TRUE(run(repos.insertAsync(storedLayer("b", 1, 2), *database())));
  // Drops the two insert entries, so the counts below cover the list updates alone.
  changes().clear();

  EXPECT_TRUE(run(repos.updateListAsync({})));
  EXPECT_TRUE(changes().empty());

  // Swaps the two sort indexes; copyWith changes the lock and keeps index 1.
  const auto a = storedLayer("a", 1, 1).copyWith({.isLocked = true});
  const auto b = storedLayer("b", 0, 2);
  ASSERT_TRUE(run(repos.updateListAsync({a, b})));
  EXPECT_EQ(layerIdsOf(run(repos.getListAsync("s", "a.pdf"))), QStringList({"b", "a"}));
  ASSERT_EQ(changes().size(), 2u);
  EXPECT_EQ(changes()[0].objectId, "a");
  EXPECT_EQ(changes()[0].rowMap, a.toMap());

  // A layer without a row is no success: nothing of the list is kept.
  changes().clear();
  // "a" comes before the missing row, so a partly kept update would show index 5 instead of the 1
  // from the earlier update.
  EXPECT_FALSE(run(repos.updateListAsync({storedLayer("a", 5, 1), storedLayer("ghost", 0, 0)})));
  EXPECT_TRUE(messages.contains("批量更新图层失败: "));
  EXPECT_EQ(run(repos.getAsync("a", *database()))->sortIndex, 1);
  EXPECT_TRUE(changes().empty());
}

TEST_F(DocumentLayerReposTest, DeletesCarryTheStudySetOfTheStoredRow) {
  DocumentLayerRepos repos;
  ASSERT_TRUE(run(repos.insertAsync(storedLayer("a", 0, 1), *database())));
  EXPECT_FALSE(run(repos.updateAsync(storedLayer("ghost", 0, 1), *database())));
  // The delete call is given an id and no study set, so the "s" expected in the journal has to
  // come from the stored row.
  EXPECT_FALSE(run(repos.deleteAsync("ghost", *database())));
  EXPECT_TRUE(run(repos.deleteAsync("a", *database())));
  ASSERT_EQ(changes().size(), 2u);
  EXPECT_EQ(changes()[1].operation, "delete");
  EXPECT_EQ(changes()[1].studySetId, "s");
  EXPECT_FALSE(run(repos.getAsync("a", *database())));
}

TEST(DocumentLayer, FlagsReadTrueOnlyForOne) {
  tk::Json row = storedLayer("a", 0, 1).toMap();
  // Null and 2 both read as false, so a plain nonzero test would not do for these flags.
  row["isLocked"] = nullptr;
  row["isVisible"] = 2;
  const auto read = DocumentLayer::fromMap(row);
  EXPECT_FALSE(read.isLocked);
  EXPECT_FALSE(read.isVisible);
  const auto copy = read.copyWith({.name = "n", .sortIndex = 3});
  EXPECT_EQ(copy.name, "n");
  EXPECT_EQ(copy.creationTime, read.creationTime);
}

}  // namespace
