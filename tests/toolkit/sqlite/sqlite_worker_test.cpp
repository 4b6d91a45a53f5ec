/*
 * Runs tk::SqliteWorker against a real database file in a temporary directory, checking values,
 * ordering, transactions, errors and closing. The worker's calls are coroutines; run takes one to
 * its end and returns its value or rethrows its exception, so most steps read like plain calls.
 * Where a test keeps a task without running it at once, several pieces of work are outstanding
 * together, and that is how ordering and overlap are tested. Each test starts with an empty table
 * t in its own directory.
 */
#include "toolkit/sqlite/sqlite_worker.h"

#include "support/captured_errors.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using tk::Json;
using tk::SqliteWorker;
using tk::SqlTransaction;
using tk::TransactionBody;
using tk::test::run;

class SqliteWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = run(SqliteWorker::openAsync(dir.filePath("t.db")));
    run(db->execute("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB)"));
  }
  void TearDown() override {
    // db is null when a test has given up its reference. Some tests have closed the worker
    // already, so closing it once more has to be accepted.
    if (db) run(db->closeAsync());
  }

  // Asks the database itself, not a transaction, so it counts committed rows. Inside a transaction
  // body the call would be refused.
  qint64 count() { return run(db->query("SELECT COUNT(*) AS c FROM t"))[0]["c"].get<qint64>(); }

  // Declared before db, so the worker is destroyed before the directory is removed with its files.
  QTemporaryDir dir;
  std::shared_ptr<SqliteWorker> db;
};

TEST_F(SqliteWorkerTest, TheDatabaseAndItsJournalFilesAreTheOwnersAlone) {
  const auto openToOthers = [](const QString& path) {
    return bool(QFile::permissions(path) &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
  };
  // In WAL mode SQLite keeps the -wal and -shm files beside the database; the insert that follows
  // makes sure there is something in the journal.
  run(db->execute("PRAGMA journal_mode = WAL"));
  run(db->execute("INSERT INTO t (id) VALUES ('a')"));
  for (const char* name : {"t.db", "t.db-wal", "t.db-shm"}) EXPECT_FALSE(openToOthers(dir.filePath(name))) << name;
  // The handle is about to be replaced by one for another file, so TearDown would no longer reach
  // this worker.
  run(db->closeAsync());

  // An older version left them readable by everyone.
  const QString older = dir.filePath("older.db");
  for (const QString& path : {older, older + "-journal"}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  db = run(SqliteWorker::openAsync(older));
  run(db->query("SELECT 1"));
  for (const QString& path : {older, older + "-journal"}) EXPECT_FALSE(openToOthers(path)) << path.toStdString();
}

TEST_F(SqliteWorkerTest, ValuesComeBackByStorageClassInColumnOrder) {
  const Json blob = Json::binary({0, 1, 255});
  // 1 << 40 does not fit in 32 bits, so a narrowed integer would be noticed; the zero byte in the
  // blob would cut it short if it were treated as a C string.
  run(db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {"a", std::int64_t{1} << 40, 2.5, "中文🙂", blob}));
  // The row of conversions: true is stored as 1, the integer 7 goes into a REAL column, and a JSON
  // array is bound as its text, which the BLOB column leaves as text.
  run(db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {"b", true, 7, nullptr, Json::array({1, 2})}));
  const auto rows = run(db->query("SELECT id, n, r, s, b FROM t ORDER BY id"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["n"].get<qint64>(), std::int64_t{1} << 40);
  EXPECT_EQ(rows[0]["s"].get<std::string>(), "中文🙂");
  EXPECT_EQ(rows[0]["b"], blob);
  // Keys follow the SELECT list. Sorted by name, "b" would come first.
  EXPECT_EQ(rows[0].begin().key(), "id");
  EXPECT_EQ(rows[1]["n"], 1);
  // An integer bound into a REAL column is stored as a real by affinity.
  EXPECT_TRUE(rows[1]["r"].is_number_float());
  EXPECT_TRUE(rows[1]["s"].is_null());
  EXPECT_EQ(rows[1]["b"], "[1,2]");
}

// One row object serves every row: each row's values replace the last
// one's whatever their storage class, down to a null after a text.
TEST_F(SqliteWorkerTest, EachHandsOverTheRowsThatQueryReadsOneAtATime) {
  run(db->execute("INSERT INTO t VALUES ('a', 1, 0.5, 'long enough to leave the small string', ?)", {Json::binary({7})}));
  // SQLite keeps text in a REAL or INTEGER column when it cannot be read as a number, so the
  // column type does not decide what a row returns.
  run(db->execute("INSERT INTO t VALUES ('b', NULL, 'text in a real', NULL, 'x')"));
  run(db->execute("INSERT INTO t VALUES ('c', 3, NULL, '', NULL)"));
  // Two columns are called n on purpose. The later one wins, which is why the second row's n is
  // "b" although its stored n is NULL.
  const QString sql = "SELECT id, n, r, s, b, id AS n FROM t ORDER BY id";
  std::vector<Json> visited;
  // push_back stores a copy; a reference to row would show the values of whichever row was read
  // last.
  run(db->each(sql, {}, [&visited](const tk::SqlRow& row) { visited.push_back(row); }));
  EXPECT_EQ(visited, run(db->query(sql)));
  ASSERT_EQ(visited.size(), 3u);
  EXPECT_EQ(visited[1]["n"], "b");

  int calls = 0;
  run(db->each("SELECT * FROM t WHERE id = ?", {"none"}, [&calls](const tk::SqlRow&) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_THROW(run(db->each("SELECT nope FROM t", {}, [](const tk::SqlRow&) {})), tk::SqliteError);
}

TEST_F(SqliteWorkerTest, ErrorsCarrySqliteMessageAndCode) {
  run(db->execute("INSERT INTO t (id) VALUES ('x')"));
  try {
    run(db->execute("INSERT INTO t (id) VALUES ('x')"));
    // Reached only if the duplicate key was accepted.
    FAIL();
  } catch (const tk::SqliteError& error) {
    EXPECT_TRUE(error.isConstraintViolation());
    EXPECT_NE(std::string(error.what()).find("UNIQUE constraint failed"), std::string::npos);
  }
  EXPECT_THROW(run(db->query("SELECT nope FROM t")), tk::SqliteError);
  // One placeholder and no argument: this is an error and not a silent NULL.
  EXPECT_THROW(run(db->query("SELECT ? ", {})), tk::SqliteError);
}

TEST_F(SqliteWorkerTest, StatementsRunInIssueOrder) {
  std::vector<QCoro::Task<tk::SqlResult>> tasks;
  for (int i = 0; i < 50; ++i) {
    // Each insert records how many rows were there before it, so n equals id only if the
    // statements ran in the order they were issued: the first stores 0, the last 49. All 50 are
    // issued before the first is waited for.
    tasks.push_back(db->execute("INSERT INTO t (id, n) VALUES (?, (SELECT COUNT(*) FROM t))", {std::to_string(i)}));
  }
  for (auto& task : tasks) run(std::move(task));
  const auto rows = run(db->query("SELECT id, n FROM t"));
  for (const auto& row : rows) EXPECT_EQ(std::to_string(row["n"].get<int>()), row["id"].get<std::string>());
}

TEST_F(SqliteWorkerTest, TransactionHoldsOffOtherCallersUntilItCommits) {
  std::vector<std::string> seen;
  auto txn = db->transaction([&](SqlTransaction& t) -> TransactionBody<void> {
    co_await t.execute("INSERT INTO t (id) VALUES ('in-txn')");
    // Leaves 30 ms in which the outside insert could slip in. If it did, the count below would be
    // 2 instead of 1.
    co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    const auto rows = co_await t.query("SELECT COUNT(*) AS c FROM t");
    seen.push_back("txn sees " + std::to_string(rows[0]["c"].get<int>()));
  });
  // Issued while the transaction is open: must neither run inside it nor
  // see its uncommitted row. The coroutine reads its captures through the
  // lambda, so the lambda must outlive it.
  const auto insertOutside = [&]() -> QCoro::Task<void> {
    co_await db->execute("INSERT INTO t (id) VALUES ('outside')");
    seen.push_back("outside done");
  };
  auto outside = insertOutside();
  // The outside insert can finish only after the commit, so the transaction's entry comes first in
  // seen.
  run(std::move(txn));
  run(std::move(outside));
  EXPECT_EQ(seen, (std::vector<std::string>{"txn sees 1", "outside done"}));
  EXPECT_EQ(count(), 2);
}

// Another program reading the file (a backup, a second look with the
// sqlite3 shell) holds its lock for a moment; a write waits for it instead
// of failing with "database is locked" and losing what it wrote.
TEST_F(SqliteWorkerTest, WriteWaitsForAnotherConnectionsReadToEnd) {
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(dir.filePath("t.db").toUtf8().constData(), &reader), SQLITE_OK);
  // Inside BEGIN the shared lock taken by the SELECT stays until the COMMIT, even though the query
  // itself has finished.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  // The timer fires on this thread's event loop, so the lock is released only if waiting for the
  // write leaves that loop running.
  QTimer::singleShot(200, [reader] { sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr); });
  EXPECT_NO_THROW(run(db->execute("INSERT INTO t (id) VALUES ('after the read')")));
  sqlite3_close(reader);
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteWorkerTest, RollbackUndoesWritesAndDropsCommitActions) {
  int committed = 0;
  auto failing = db->transaction([&](SqlTransaction& t) -> TransactionBody<void> {
    co_await t.execute("INSERT INTO t (id) VALUES ('gone')");
    t.afterCommit([&] { ++committed; });
    // The exception leaves through the transaction's task with its own type, after the insert has
    // been undone and the commit action dropped.
    throw std::runtime_error("step failed");
  });
  EXPECT_THROW(run(std::move(failing)), std::runtime_error);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(committed, 0);

  const int value = run(db->transaction([&](SqlTransaction& t) -> TransactionBody<int> {
    co_await t.execute("INSERT INTO t (id) VALUES ('kept')");
    t.afterCommit([&] { ++committed; });
    // Registering an action does not run it: the counter is still 0 in the body and 1 once the
    // transaction has committed.
    EXPECT_EQ(committed, 0);
    co_return 42;
  }));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(committed, 1);
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteWorkerTest, BatchIsAllOrNothingOnTheDatabase) {
  // The second insert repeats the first one's key, so the batch fails at its second statement and
  // the first has to be undone as well.
  std::vector<tk::SqlStatement> statements{{"INSERT INTO t (id) VALUES ('1')", {}},
                                           {"INSERT INTO t (id) VALUES ('1')", {}}};
  EXPECT_THROW(run(db->batch(statements)), tk::SqliteError);
  EXPECT_EQ(count(), 0);
  statements[1].sql = "INSERT INTO t (id) VALUES (?)";
  statements[1].args = {"2"};
  const auto results = run(db->batch(statements));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].changes, 1);
  EXPECT_EQ(count(), 2);
}

// Rows copied within their own table keep every value and its storage
// class; a selection that finds nothing inserts nothing; an insert that
// fails fails the transaction.
TEST_F(SqliteWorkerTest, InsertSelectedCopiesEachSelectedRowValueForValue) {
  const Json blob = Json::binary({0, 1, 255});
  run(db->execute("INSERT INTO t VALUES ('a', ?, 0.5, '中文', ?)", {std::int64_t{1} << 40, blob}));
  run(db->execute("INSERT INTO t VALUES ('b', NULL, 'text in a real', NULL, NULL)"));
  // Each pair supplies the copy's new id as ?1 and the source row's id as ?2. The five selected
  // columns then fill the five placeholders of the insert, in order.
  const QString select = "SELECT ?1, n, r, s, b FROM t WHERE id = ?2";
  const QString insert = "INSERT INTO t VALUES (?, ?, ?, ?, ?)";
  const qint64 inserted = run(db->transaction([&](SqlTransaction& txn) -> TransactionBody<qint64> {
    // The middle pair matches no row, so three pairs insert two rows.
    co_return co_await txn.insertSelected(select, {{"a2", "a"}, {"none", "missing"}, {"b2", "b"}}, insert);
  }));
  EXPECT_EQ(inserted, 2);
  // Json compares 1 and 1.0 as equal, so the typeof columns are needed to notice a value that
  // changed its storage class on the way.
  const QString values = "SELECT n, r, s, b, typeof(n) AS tn, typeof(r) AS tr, typeof(s) AS ts, typeof(b) AS tb "
                         "FROM t WHERE id = ?";
  for (const auto& [copy, source] : {std::pair{"a2", "a"}, std::pair{"b2", "b"}}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(run(db->query(values, {copy})), run(db->query(values, {source})));
  }
  EXPECT_EQ(count(), 4);

  EXPECT_THROW(run(db->transaction([&](SqlTransaction& txn) -> TransactionBody<void> {
                 // The copy "c" goes in, then "a" collides with the existing key. The count must
                 // still be 4, so "c" was rolled back with the rest.
                 co_await txn.insertSelected(select, {{"c", "a"}, {"a", "b"}}, insert);
               })),
               tk::SqliteError);
  EXPECT_EQ(count(), 4);
  EXPECT_THROW(run(db->transaction([&](SqlTransaction& txn) -> TransactionBody<void> {
                 // Five selected columns meet a single placeholder, which has to fail rather than
                 // drop four of them.
                 co_await txn.insertSelected(select, {{"d", "a"}}, "INSERT INTO t (id) VALUES (?)");
               })),
               tk::SqliteError);
}

// Thousands of pasted strokes change many more pages than the cache keeps;
// writing some out before the commit would sync the journal once more and
// write pages changed again twice.
TEST_F(SqliteWorkerTest, ATransactionLargerThanThePageCacheWritesTheFileOnlyAtItsCommit) {
  const QString file = dir.filePath("t.db");
  const qint64 before = QFileInfo(file).size();
  std::vector<tk::SqlStatement> rows;
  // About 8 MiB, four times what the cache keeps.
  for (int i = 0; i < 2000; ++i)
    rows.push_back({"INSERT INTO t (id, s) VALUES (?, ?)", {std::to_string(i), std::string(4000, 'x')}});
  run(db->transaction([&](SqlTransaction& t) -> TransactionBody<void> {
    co_await t.batch(std::move(rows));
    // Still inside the transaction, with all 2000 rows inserted: the file has not grown, so no new
    // pages were appended before the commit.
    EXPECT_EQ(QFileInfo(file).size(), before);
  }));
  // The texts alone come to 2000 × 4000 = 8,000,000 bytes.
  EXPECT_GT(QFileInfo(file).size(), before + 8'000'000);
  EXPECT_EQ(count(), 2000);
}

TEST_F(SqliteWorkerTest, ClosedWorkerRefusesStatementsAndReopens) {
  run(db->execute("INSERT INTO t (id) VALUES ('a')"));
  run(db->closeAsync());
  EXPECT_FALSE(db->isOpen());
  EXPECT_THROW(run(db->query("SELECT 1")), tk::SqliteError);
  // The closed worker stays closed; reopening means asking for a new one on the same file, where
  // the committed row is found again.
  db = run(SqliteWorker::openAsync(dir.filePath("t.db")));
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteWorkerTest, StatementOnTheDatabaseFromInsideItsTransactionFailsInsteadOfWaiting) {
  // What the body does before it turns to the database directly. After a timer it is resumed from
  // the event loop, and after a nested body through another coroutine; the worker has to recognise
  // it as part of the transaction in each case.
  enum class Before { nothing, transactionStatement, timer, timerInNestedBody };
  for (const Before before : {Before::nothing, Before::transactionStatement, Before::timer, Before::timerInNestedBody}) {
    SCOPED_TRACE(static_cast<int>(before));
    std::string refusal;
    // Without the refusal this would deadlock: the insert would wait for the transaction to end,
    // and the transaction for the insert. The error is caught here, so the transaction goes on to
    // commit. Both named lambdas must outlive their coroutines, which read the captures through
    // them.
    const auto besideTransaction = [&]() -> TransactionBody<void> {
      try {
        co_await db->execute("INSERT INTO t (id) VALUES ('beside-txn')");
      } catch (const tk::SqliteError& error) {
        refusal = error.what();
      }
    };
    const auto afterTimer = [&]() -> TransactionBody<void> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      co_await besideTransaction();
    };
    run(db->transaction([&](SqlTransaction& t) -> TransactionBody<void> {
      switch (before) {
        case Before::nothing:
          break;
        case Before::transactionStatement:
          co_await t.execute("INSERT INTO t (id) VALUES ('in-txn')");
          break;
        case Before::timer:
          co_await QCoro::sleepFor(std::chrono::milliseconds(1));
          break;
        case Before::timerInNestedBody:
          co_await afterTimer();
          // The nested body has already tried the insert, so this case returns instead of trying
          // it a second time below.
          co_return;
      }
      co_await besideTransaction();
    }));
    EXPECT_NE(refusal.find("inside"), std::string::npos) << refusal;
  }
  // Of the four rounds only the one with transactionStatement inserts a row that is accepted; no
  // "beside-txn" row may exist.
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteWorkerTest, FailingCommitActionIsReportedAndLeavesTheCommitAndTheOtherActions) {
  tk::test::CapturedErrors errors;
  QStringList statements;
  // Collects the SQL the worker runs, so that the test can show that no ROLLBACK followed the
  // failed action.
  db->setStatementObserver([&](const QString& sql) { statements << sql; });
  int laterActions = 0;
  run(db->transaction([&](SqlTransaction& t) -> TransactionBody<void> {
    co_await t.execute("INSERT INTO t (id) VALUES ('kept')");
    t.afterCommit([] { throw std::runtime_error("journal full"); });
    t.afterCommit([&] { ++laterActions; });
  }));
  // The observer refers to the local list, which is gone by the time TearDown closes the worker.
  db->setStatementObserver(nullptr);
  // The first action threw, yet the one registered after it ran, and run did not rethrow the error
  // to the caller.
  EXPECT_EQ(laterActions, 1);
  EXPECT_FALSE(statements.contains("ROLLBACK"));
  ASSERT_EQ(errors.messages.size(), 1);
  EXPECT_TRUE(errors.messages.front().contains("journal full"));
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteWorkerTest, OverlappingClosesCloseOnce) {
  auto first = db->closeAsync();
  // Issued before the first close has been waited for; both tasks have to finish.
  auto second = db->closeAsync();
  run(std::move(first));
  run(std::move(second));
  EXPECT_FALSE(db->isOpen());
}

TEST_F(SqliteWorkerTest, SqlHoldingMoreThanOneStatementIsRefused) {
  struct Case {
    const char* sql;
    bool refused;
  };
  const Case cases[] = {
      {"INSERT INTO t (id) VALUES ('1'); INSERT INTO t (id) VALUES ('2')", true},
      {"INSERT INTO t (id) VALUES ('3');", false},
      {"INSERT INTO t (id) VALUES ('4');  -- the last one\n /* done */ ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.refused) {
      EXPECT_THROW(run(db->execute(c.sql)), tk::SqliteError);
    } else {
      EXPECT_NO_THROW(run(db->execute(c.sql)));
    }
  }
  // Only cases two and three insert. The refused text must not run even its first statement, or
  // the count would be 3. What follows the semicolon in the last case is white space and comments,
  // not a second statement.
  EXPECT_EQ(count(), 2);
}

TEST_F(SqliteWorkerTest, WorkKeepsTheWorkerAliveUntilItEnds) {
  auto write = db->transaction([](SqlTransaction& t) -> TransactionBody<void> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await t.execute("INSERT INTO t (id) VALUES ('late')");
  });
  // Issued while the transaction sleeps, so it has to wait its turn and then count the row
  // inserted by it.
  auto read = db->query("SELECT COUNT(*) AS c FROM t");
  // Gives up the test's reference with both tasks unfinished; from here on the outstanding work
  // itself has to keep the worker alive.
  db.reset();
  run(std::move(write));
  EXPECT_EQ(run(std::move(read))[0]["c"], 1);
}

}  // namespace
