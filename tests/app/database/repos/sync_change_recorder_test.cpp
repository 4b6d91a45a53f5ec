/*
 * Checks that writes made inside an unrecorded action stay out of the sync journal while other
 * writes on the same database are still reported. Each write is stood in for by an afterCommit
 * hook that calls the recorder. The first test interleaves a plain write with a suspended action;
 * the second nests the action in a transaction that goes on writing afterwards.
 */
#include "database/repos/sync_change_recorder.h"

#include "support/gate.h"
#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The id is captured by value because the hook may run after this function has returned.
void recordWrite(tk::SqlExecutor& executor, const QString& id) {
  executor.afterCommit([id] { SyncChangeRecorder::recordUpsertAsync(id, "Tape", tk::Json::object(), "set"); });
}

QStringList recordedIds(const std::vector<tk::test::RecordedChange>& changes) {
  QStringList ids;
  for (const auto& change : changes) ids << change.objectId;
  return ids;
}

TEST(SyncChangeRecorder, LeavesOutOnlyTheWritesOfTheActionThatAskedForIt) {
  QTemporaryDir dir;
  auto database = run(tk::SqliteWorker::openAsync(dir.filePath("journal.db")));
  tk::test::ScopedRecordingSink sink;
  tk::test::Gate resume;
  auto unrecorded = SyncChangeRecorder::runWithoutRecordingAsync<void>(
      *database, [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
        // The action stops at the gate between its two writes, so local below is written while
        // recording is off for this action only.
        recordWrite(executor, "remote-before");
        co_await resume.passed();
        recordWrite(executor, "remote-after");
      });
  // Committed by another caller while the unrecorded action is suspended.
  recordWrite(*database, "local");
  resume.open();
  run(std::move(unrecorded));
  recordWrite(*database, "local-later");
  EXPECT_EQ(recordedIds(sink.changes()), (QStringList{"local", "local-later"}));
  run(database->closeAsync());
}

TEST(SyncChangeRecorder, UnrecordedTransactionLeavesOutItsCommittedWrites) {
  QTemporaryDir dir;
  auto database = run(tk::SqliteWorker::openAsync(dir.filePath("journal.db")));
  run(database->execute("CREATE TABLE t (id TEXT)"));
  tk::test::ScopedRecordingSink sink;
  run(database->transaction([](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await SyncChangeRecorder::runWithoutRecordingAsync<void>(txn, [](tk::SqlExecutor& executor) -> QCoro::Task<void> {
      co_await executor.execute("INSERT INTO t VALUES ('remote')");
      recordWrite(executor, "remote");
    });
    // Registered on the same transaction as remote but directly on txn, outside the inner action,
    // so it must be reported.
    recordWrite(txn, "local");
  }));
  EXPECT_EQ(recordedIds(sink.changes()), QStringList{"local"});
  // The unrecorded row is still committed; only its report is left out.
  EXPECT_EQ(run(database->query("SELECT COUNT(*) AS c FROM t"))[0]["c"], 1);
  run(database->closeAsync());
}

}  // namespace
