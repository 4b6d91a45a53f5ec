/*
 * Tests the row operations that repositories inherit from ReposBase, using the DocumentLayers
 * table as a sample. LayerRows opens the inherited operations to the tests and fills in table,
 * type and study set; the fixture adds a temporary database and a sink that records reported
 * changes. Most tests look at both the stored rows and the sink, since a write that fails or is
 * rolled back must leave no trace in either. The final test needs no database and compares the SQL
 * built for many rows with the SQL built for one.
 */
#include "database/repos/repos_base.h"

#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;
using tk::test::run;

const QString kTable = QStringLiteral("DocumentLayers");
const QString kType = QStringLiteral("DocumentLayer");

// A full row for the sample table; its study set "set" is the one that LayerRows passes along and
// that removeStudySet deletes.
Json layer(const std::string& id, const std::string& name = "layer") {
  return Json{{"id", id},          {"studySetId", "set"}, {"filePathName", "a.pdf"},
              {"name", name},      {"sortIndex", 0},      {"isVisible", 1},
              {"isLocked", 0},     {"creationTime", 1},   {"lastUpdateTime", 2}};
}

// Exposes the shared operations the way a family repository uses them.
class LayerRows : public ReposBase {
 public:
  using ReposBase::insertStatement;
  using ReposBase::insertStatements;
  QCoro::Task<bool> insert(Json row, tk::SqlExecutor* txn = nullptr) {
    // Taken before the call because the row is moved in the argument list, and the order in which
    // arguments are evaluated is not fixed.
    const QString id = QString::fromStdString(row["id"]);
    return insertRowAsync(kTable, kType, std::move(row), id, "set", "添加失败: ", txn);
  }
  QCoro::Task<bool> update(Json row) {
    const QString id = QString::fromStdString(row["id"]);
    return updateRowAsync(kTable, kType, std::move(row), id, "set", "更新失败: ", nullptr);
  }
  QCoro::Task<bool> remove(QString id, tk::SqlExecutor* txn = nullptr) {
    return deleteRowAsync(kTable, kType, std::move(id), "删除失败: ", txn);
  }
  // Gives each row its own item with id and study set, so one call can cover many rows for the
  // kind of write asked for.
  QCoro::Task<bool> list(ListWrite kind, std::vector<Json> rows) {
    std::vector<ListItem> items;
    for (auto& row : rows) items.push_back({QString::fromStdString(row["id"]), "set", row});
    return writeListAsync(kTable, kType, kind, std::move(items), "更新失败: ", nullptr);
  }
  QCoro::Task<bool> removeStudySet() { return deleteByStudySetRowsAsync(kTable, "set", "删除失败: ", nullptr); }
  QCoro::Task<bool> rename(Json columns) {
    // The condition is bound to the id "a", so a rename touches that row and gives false when it
    // does not exist.
    return updateColumnsAsync(kTable, std::move(columns), "\"id\" = ?", {"a"}, "更新失败: ", nullptr);
  }
  QCoro::Task<std::optional<Json>> get(QString id) { return readRowByIdAsync(kTable, std::move(id), nullptr); }
  // Empty conditions select the whole table, so the count covers rows of any study set.
  qint64 count() {
    auto rows = run(readRowsAsync(kTable, {}, {}, {}, nullptr));
    return static_cast<qint64>(rows.size());
  }
};

class ReposBaseTest : public ::testing::Test {
 protected:
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  LayerRows repos;
};

TEST_F(ReposBaseTest, WritesOfMissingRowsGiveFalseAndReportNothing) {
  EXPECT_FALSE(run(repos.update(layer("missing"))));
  EXPECT_FALSE(run(repos.remove("missing")));
  EXPECT_FALSE(run(repos.rename(Json{{"name", "x"}})));
  EXPECT_TRUE(journal.changes().empty());
}

TEST_F(ReposBaseTest, InsertUpdateAndDeleteReportWithTheRowsStudySet) {
  ASSERT_TRUE(run(repos.insert(layer("a"))));
  EXPECT_FALSE(run(repos.insert(layer("a"))));  // same key: a plain insert fails
  ASSERT_TRUE(run(repos.update(layer("a", "renamed"))));
  ASSERT_TRUE(run(repos.remove("a")));
  ASSERT_EQ(journal.changes().size(), 3u);
  EXPECT_EQ(journal.changes()[0].operation, "upsert");
  EXPECT_EQ(journal.changes()[1].rowMap["name"], "renamed");
  EXPECT_EQ(journal.changes()[2].operation, "delete");
  // remove was given no study set, so the one reported was read from the row before it
  // disappeared.
  EXPECT_EQ(journal.changes()[2].studySetId, "set");
  EXPECT_EQ(journal.changes()[2].objectType, kType);
}

TEST_F(ReposBaseTest, MapKeysThatAreNoColumnsNeverReachSql) {
  Json row = layer("a");
  // Put between double quotes, this key would read "name" = 'x', "isLocked" and so become SQL of
  // its own. It has to be refused as an unknown column before a statement is built.
  row["name\" = 'x', \"isLocked"] = 1;
  EXPECT_FALSE(run(repos.insert(row)));
  EXPECT_FALSE(run(repos.rename(Json{{"nope", 1}})));
  EXPECT_EQ(repos.count(), 0);
}

TEST_F(ReposBaseTest, AFailedListWriteLeavesNoRowAndReportsNothing) {
  // The third item repeats the key "a" and fails, which must also undo the two rows written before
  // it.
  EXPECT_FALSE(run(repos.list(ReposBase::ListWrite::insert, {layer("a"), layer("b"), layer("a")})));
  EXPECT_EQ(repos.count(), 0);
  EXPECT_TRUE(journal.changes().empty());

  ASSERT_TRUE(run(repos.list(ReposBase::ListWrite::insert, {layer("a"), layer("b")})));
  // An id without a row does not make the list removal fail; it is passed over and gets no report.
  ASSERT_TRUE(run(repos.list(ReposBase::ListWrite::remove, {layer("a"), layer("ghost")})));
  ASSERT_EQ(journal.changes().size(), 3u);  // two upserts, one tombstone: the ghost never existed
  EXPECT_EQ(journal.changes()[2].objectId, "a");
}

TEST_F(ReposBaseTest, ChangesInsideATransactionAreReportedOnlyAfterItCommits) {
  auto database = run(DBHelper::instance().database());
  ASSERT_TRUE(run(repos.insert(layer("kept"))));
  // Drops the report of the insert above, so that what follows shows just the effect of the
  // transaction.
  journal.changes().clear();

  EXPECT_THROW(run(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
                 // Both writes succeed inside the transaction, so the later exception is the sole
                 // reason for undoing them.
                 EXPECT_TRUE(co_await repos.remove("kept", &txn));
                 EXPECT_TRUE(co_await repos.insert(layer("new"), &txn));
                 throw std::runtime_error("a later step failed");
               })),
               std::runtime_error);
  // Rolled back: the row is still there and no device may be told otherwise.
  EXPECT_TRUE(journal.changes().empty());
  // The removal was undone together with the insert, so the row can be read again.
  EXPECT_TRUE(run(repos.get("kept")).has_value());

  run(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await repos.insert(layer("new"), &txn);
    // The insert has succeeded but is not committed yet, so its report is still held back; it
    // shows up after run returns.
    EXPECT_TRUE(journal.changes().empty());
  }));
  ASSERT_EQ(journal.changes().size(), 1u);
  EXPECT_EQ(journal.changes()[0].objectId, "new");
}

TEST_F(ReposBaseTest, BulkDeleteOfAStudySetReportsNothing) {
  ASSERT_TRUE(run(repos.list(ReposBase::ListWrite::insert, {layer("a"), layer("b")})));
  journal.changes().clear();
  // Deleting a whole study set gives one result for the table and no report per row, unlike the
  // list removal above.
  EXPECT_TRUE(run(repos.removeStudySet()));
  EXPECT_EQ(repos.count(), 0);
  EXPECT_TRUE(journal.changes().empty());
}

}  // namespace

namespace {

// Each insert is the one insertStatement makes for its row alone, whether
// it follows rows of the same columns, of fewer, or of another order.
TEST(ReposBaseInsertStatementsTest, EveryInsertEqualsTheInsertOfItsRowAlone) {
  Json named = layer("b", "other");
  Json fewer = layer("c");
  fewer.erase("sortIndex");
  Json reordered;
  // Setting the keys from last to first gives the same columns and values as named, but in reverse
  // order.
  for (auto it = named.rbegin(); it != named.rend(); ++it) reordered[it.key()] = it.value();
  // The order of the rows matters: the second can share the columns of the first, the next two
  // break the run, and the last returns to the first set of columns.
  const std::vector<Json> rows{layer("a"), named, fewer, reordered, layer("d")};
  const auto statements = LayerRows::insertStatements(kTable, rows);
  ASSERT_EQ(statements.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto alone = LayerRows::insertStatement(kTable, rows[i]);
    // Text and arguments are compared together, because a column list carried over from another
    // row could pair values with the wrong columns.
    EXPECT_EQ(statements[i].sql, alone.sql) << i;
    EXPECT_EQ(statements[i].args, alone.args) << i;
  }
  Json unknown = layer("e");
  unknown["notAColumn"] = 1;
  // One row with an unknown column makes the whole call throw, even though a good row comes before
  // it.
  EXPECT_THROW(LayerRows::insertStatements(kTable, {layer("a"), unknown}), std::invalid_argument);
}

}  // namespace
