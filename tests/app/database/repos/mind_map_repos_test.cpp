/*
 * Exercises the repositories for mind maps, their nodes, free texts and background boards on a
 * real database in a temporary directory. Node tests write inside a transaction and read after it
 * has ended; the others pass the database itself as the executor. The recording sink is shared by
 * the repositories of a test, so its last entry belongs to the latest reported write, whichever
 * repository made it. Together the tests cover which rows a list returns and in what order, and
 * what writes to existing and missing rows give.
 */
#include "database/repos/mind_map_background_board_repos.h"
#include "database/repos/mind_map_free_text_repos.h"
#include "database/repos/mind_map_node_repos.h"
#include "database/repos/mind_map_repos.h"

#include "../test_database.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::database;
using tk::test::run;

MindMapNode storedNode(const QString& id, const QString& mapId, std::optional<QString> parent = std::nullopt) {
  return MindMapNode{.id = id, .studySetId = "s", .mindMapId = mapId, .parentId = std::move(parent)};
}

class MindMapReposTest : public ::testing::Test {
 protected:
  template <typename Body>
  void inTransaction(Body body) {
    auto database = run(DBHelper::instance().database());
    // The temporary lambda and the body it refers to live until run returns, so the captured
    // references hold for the whole coroutine.
    run(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await body(txn); }));
  }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  MindMapRepos maps;
  MindMapNodeRepos nodes;
  MindMapFreeTextRepos freeTexts;
  MindMapBackgroundBoardRepos boards;
};

TEST_F(MindMapReposTest, NodesBelongToTheirMapAndDeletingAParentLeavesItsChildren) {
  inTransaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    EXPECT_TRUE(co_await nodes.insertAsync(storedNode("root", "m1"), txn));
    EXPECT_TRUE(co_await nodes.insertAsync(storedNode("child", "m1", QString("root")), txn));
    // A node of another map but the same study set, so the list for "m1" counts 2 while the study
    // set counts 3.
    EXPECT_TRUE(co_await nodes.insertAsync(storedNode("other", "m2"), txn));
  });
  EXPECT_EQ(run(nodes.getListAsync("m1")).size(), 2u);
  EXPECT_TRUE(run(nodes.getListAsync("empty")).empty());
  EXPECT_EQ(run(nodes.getByStudySetAsync("s")).size(), 3u);
  inTransaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    EXPECT_TRUE(co_await nodes.deleteAsync("root", txn));
    // Deleting the parent neither removes the child nor clears its parentId, so code that walks
    // the tree can meet a parent id without a row.
    EXPECT_EQ((co_await nodes.getAsync("child", txn))->parentId, QString("root"));
  });
  // The read of the child that follows the deletion reports nothing, so the deletion is still the
  // last entry.
  EXPECT_EQ(journal.changes().back().operation, "delete");
  EXPECT_EQ(journal.changes().back().objectType, "MindMapNode");
}

TEST_F(MindMapReposTest, AListLeavesOutAnUnreadableNode) {
  inTransaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    EXPECT_TRUE(co_await nodes.insertAsync(storedNode("a", "m"), txn));
    EXPECT_TRUE(co_await nodes.insertAsync(storedNode("b", "m"), txn));
    // Plain SQL goes round the repository to store a value that reading the row back refuses. The
    // list then drops "a" and still returns "b" instead of failing as a whole.
    co_await txn.execute("UPDATE MindMapNodes SET branchStyle = 2 WHERE id = 'a'");
  });
  const auto listed = run(nodes.getListAsync("m"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "b");
}

TEST_F(MindMapReposTest, MapsUpdateOnlyExistingRows) {
  const MindMap map{.id = "m", .studySetId = "s", .name = "主脑图", .isMaster = true};
  // An update before the insert gives false, creates no row and reports no change.
  EXPECT_FALSE(run(maps.updateAsync(map, *database())));
  EXPECT_TRUE(journal.changes().empty());
  ASSERT_TRUE(run(maps.insertAsync(map, *database())));
  // The copy keeps the id of the original, which is how the update finds the stored row.
  ASSERT_TRUE(run(maps.updateAsync(map.copyWith("新"), *database())));
  EXPECT_EQ(run(maps.getListAsync("s")).at(0).name, "新");
}

TEST_F(MindMapReposTest, FreeTextsAndBoardsComeInStackingOrder) {
  const auto text = [](const QString& id, qint64 sortIndex, qint64 created) {
    return MindMapFreeText({.id = id,
                            .studySetId = "s",
                            .mindMapId = "m",
                            .sortIndex = sortIndex,
                            .creationTime = QDateTime::fromMSecsSinceEpoch(created),
                            .updateTime = QDateTime::fromMSecsSinceEpoch(created)},
                           {{"x", TextStyle{}}});
  };
  ASSERT_TRUE(run(freeTexts.insertAsync(text("late", 1, 20), *database())));
  ASSERT_TRUE(run(freeTexts.insertAsync(text("early", 1, 10), *database())));
  ASSERT_TRUE(run(freeTexts.insertAsync(text("first", 0, 30), *database())));
  QStringList ids;
  for (const auto& item : run(freeTexts.getListAsync("m"))) ids << item.id;
  // "first" leads by its sortIndex 0 although it was created last, at 30; the two texts with
  // sortIndex 1 follow by creation time, 10 before 20.
  EXPECT_EQ(ids, QStringList({"first", "early", "late"}));
  // The id is already stored, so a second insert is refused rather than replacing the row.
  EXPECT_FALSE(run(freeTexts.insertAsync(text("first", 0, 30), *database())));

  const MindMapBackgroundBoard board{.id = "b", .studySetId = "s", .mindMapId = "m", .fillColor = 1};
  ASSERT_TRUE(run(boards.insertAsync(board, *database())));
  // A colour that was not set comes back as nullopt, not as the number 0.
  EXPECT_EQ(run(boards.getAsync("b", *database()))->borderColor, std::nullopt);
  EXPECT_FALSE(run(boards.updateAsync(MindMapBackgroundBoard{.id = "missing"}, *database())));
  ASSERT_TRUE(run(boards.deleteAsync("b", *database())));
  EXPECT_EQ(journal.changes().back().objectType, "MindMapBackgroundBoard");
  // The deletion was given just the id, so the study set in the report has to come from the stored
  // row.
  EXPECT_EQ(journal.changes().back().studySetId, "s");
}

}  // namespace
