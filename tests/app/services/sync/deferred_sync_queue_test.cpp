/*
 * Covers the queue between change reports and the sync journal. Reports made through
 * SyncChangeRecorder reach the queue as its sink, wait out a debounce, and are then written in
 * runs through a SyncJournalWriter. The fixture tests use the real sync service and read the
 * pending rows back; the plain tests put an in-memory writer in its place to see run sizes and
 * provoke failures. The sink and SyncTiming::current() are shared state, so changes to them
 * outlast a test unless they are restored.
 */
#include "services/sync/deferred_sync_queue.h"

#include "support/captured_log.h"
#include "support/sync_engine_fixture.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

tk::Json row(const char* id, int version) { return {{"id", id}, {"version", version}}; }

class DeferredSyncQueueTest : public tk::test::SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    // The journal is looked at here, not pushed.
    SyncTiming::current().autoFlushDelay = std::chrono::hours(1);
    queue = std::make_shared<DeferredSyncQueue>(StudySetSyncService::shared());
    previous = SyncChangeRecorder::setSink(queue);
  }
  // The order matters: the queue is drained while the fixture's database is still up, then the
  // earlier sink returns, so no late write or report reaches a fixture that is being taken down.
  void TearDown() override {
    waitForIdleQueue();
    SyncChangeRecorder::setSink(previous);
    SyncEngineFixture::TearDown();
  }
  // Writes what is queued and waits until the last write has ended.
  void waitForIdleQueue() { run(queue->flushWithinAsync(std::chrono::seconds(15))); }
  QStringList journal() {
    QStringList entries;
    for (const auto& entry : pendingRows()) {
      // The three-argument form of arg fills all places in one pass, so a "%1" inside a payload
      // would not be replaced again.
      entries << QStringLiteral("%1 %2 %3")
                     .arg(QString::fromStdString(entry["operation"].get<std::string>()),
                          QString::fromStdString(entry["objectId"].get<std::string>()),
                          QString::fromStdString(entry["payloadJson"].get<std::string>()));
    }
    return entries;
  }

  std::shared_ptr<DeferredSyncQueue> queue;
  std::shared_ptr<SyncChangeSink> previous;
};

TEST_F(DeferredSyncQueueTest, CoalescesReportsByObjectAndLetsADeleteCancelAQueuedUpsert) {
  const QString set = studySetId;
  // Reporting an object again replaces its entry and moves it to the end: a is first reported
  // before b, yet is written after it, with version 3 only.
  SyncChangeRecorder::recordUpsertAsync("a", "ReviewRecord", row("a", 1), set);
  SyncChangeRecorder::recordUpsertAsync("b", "ReviewRecord", row("b", 1), set);
  SyncChangeRecorder::recordUpsertAsync("a", "ReviewRecord", row("a", 2), set);
  SyncChangeRecorder::recordUpsertAsync("a", "ReviewRecord", row("a", 3), set);
  SyncChangeRecorder::recordUpsertAsync("c", "ReviewRecord", row("c", 1), set);
  // The delete replaces the queued upsert but is itself still written, as the object may already
  // exist elsewhere from an earlier sync.
  SyncChangeRecorder::recordDeleteAsync("c", "ReviewRecord", set);
  SyncChangeRecorder::recordDeleteAsync("d", "ReviewRecord", set);
  SyncChangeRecorder::recordUpsertAsync("d", "ReviewRecord", row("d", 1), set);
  // Neither this object type nor the empty set id below leaves a journal row, which is why four
  // rows are expected and not six.
  SyncChangeRecorder::recordUpsertAsync("v", "StudyVisualInfo", row("v", 1), set);
  SyncChangeRecorder::recordDeleteAsync("e", "ReviewRecord", "");
  QTest::qWait(SyncTiming::current().scaledMs(SyncTiming::current().recordDebounce) / 2);
  EXPECT_TRUE(journal().isEmpty()) << "nothing is written before the debounce";
  // Four rows can already exist while d's row is still the delete, and an empty queue may have a
  // write under way. Hence the further wait before the rows are compared.
  ASSERT_TRUE(eventually([&] { return journal().size() == 4 && queue->isEmpty(); }, "the debounced writes"));
  waitForIdleQueue();
  // d's delete was written before its upsert, which then took its place.
  EXPECT_EQ(journal(), (QStringList{R"(upsert b {"id":"b","version":1})", R"(upsert a {"id":"a","version":3})",
                                    "delete c {}", R"(upsert d {"id":"d","version":1})"}));
  EXPECT_EQ(status(), "pending");
}

TEST_F(DeferredSyncQueueTest, ASetWhoseSyncIsOffOrPausedGetsNothing) {
  for (const char* change : {"syncEnabled = 0", "syncPaused = 1"}) {
    // When SQLite finds a column assigned twice in one UPDATE, the rightmost value counts. Each
    // pass thus resets both flags and changes one: the second leaves syncEnabled = 1 and
    // syncPaused = 1.
    sql(QStringLiteral("UPDATE SyncStudySetSettings SET syncEnabled = 1, syncPaused = 0, %1").arg(change));
    SyncChangeRecorder::recordUpsertAsync("a", "ReviewRecord", row("a", 1), studySetId);
    waitForIdleQueue();
    EXPECT_TRUE(journal().isEmpty()) << change;
    EXPECT_EQ(status(), "synced") << change;
  }
}

TEST_F(DeferredSyncQueueTest, ReportsOfUnrecordedWorkAreLeftOutWhileAConcurrentOneIsWritten) {
  auto database = run(DBHelper::instance().database());
  const QString set = studySetId;
  // Captures set and id by value because the callback runs after this lambda has returned.
  auto report = [set](tk::SqlExecutor& executor, const char* id) {
    executor.afterCommit([set, id] { SyncChangeRecorder::recordUpsertAsync(id, "ReviewRecord", row(id, 1), set); });
  };
  run(SyncChangeRecorder::runWithoutRecordingAsync<void>(*database, [&](tk::SqlExecutor& executor) -> QCoro::Task<void> {
    report(executor, "remote-before");
    report(*database, "local");
    // Suspends the unrecorded work so that other tasks can run in between. Recording must stay off
    // for this executor afterwards, and a report on the database itself must not be swallowed
    // meanwhile.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    report(executor, "remote-after");
  }));
  waitForIdleQueue();
  EXPECT_EQ(journal(), QStringList{R"(upsert local {"id":"local","version":1})"});
}

// Stands in for the journal writer: the first writes meet a locked
// database, and a run is written whole or not at all.
class LockedJournal : public SyncJournalWriter {
 public:
  int lockedWrites = 0;
  QStringList written;
  std::vector<std::size_t> runSizes;
  // The single-entry path, used once a run has been split; it leaves runSizes alone, so that list
  // counts only whole runs.
  QCoro::Task<void> enqueueObjectChangeAsync(QString objectId, QString, QString, QString, QString, bool) override {
    failFor(objectId);
    written << objectId;
    co_return;
  }
  QCoro::Task<void> enqueueObjectChangesAsync(std::vector<SyncObjectChange> changes, bool) override {
    runSizes.push_back(changes.size());
    // Every entry is checked before the first is written, so a failure anywhere in the run leaves
    // written unchanged.
    for (const auto& change : changes) failFor(change.objectId);
    for (const auto& change : changes) written << change.objectId;
    co_return;
  }
  QCoro::Task<void> markStudySetPendingAsync(QString) override { co_return; }
  QCoro::Task<SyncStudySetSetting> getSettingAsync(QString id) override {
    co_return SyncStudySetSetting{.studySetId = id, .syncEnabled = true};
  }

 private:
  void failFor(const QString& objectId) {
    // The counter drops only for the entry named "locked", as && stops early for others. Starting
    // at 2, two attempts fail and later ones pass.
    if (objectId == "locked" && lockedWrites-- > 0) throw std::runtime_error("SqliteError: database is locked");
    if (objectId == "broken") throw std::runtime_error("disk I/O error");
  }
};

// Runs one and two of three entries fail on the lock. Run three gets past it but fails on
// "broken", so the entries are written one by one: "locked" and "after" succeed, and "broken" is
// dropped with a warning.
TEST(DeferredSyncQueue, ALockedDatabaseIsWaitedOutOldestRetryFirstAndOtherFailuresDropOneEntry) {
  const SyncTiming saved = SyncTiming::current();
  // Shrinks the retry waits to a hundredth; the old timing is put back at the end because it is
  // shared by the whole process.
  SyncTiming::current().scale = 0.01;
  auto journal = std::make_shared<LockedJournal>();
  journal->lockedWrites = 2;
  auto queue = std::make_shared<DeferredSyncQueue>(journal);
  tk::test::CapturedLog log;
  queue->upsert("locked", "ReviewRecord", tk::Json::object(), "set");
  queue->upsert("broken", "ReviewRecord", tk::Json::object(), "set");
  queue->upsert("after", "ReviewRecord", tk::Json::object(), "set");
  run(queue->flushWithinAsync(std::chrono::seconds(15)));
  EXPECT_EQ(journal->written, (QStringList{"locked", "after"}));
  EXPECT_EQ(journal->runSizes, (std::vector<std::size_t>{3, 3, 3})) << "the whole run is retried, then split";
  EXPECT_TRUE(log.warnings.join('\n').contains("同步变更入队失败，不影响本地操作：ReviewRecord/broken，disk I/O error"))
      << log.warnings.join('\n').toStdString();
  // The delays returned are unscaled, as 800 is expected even with the scale at 0.01. From the
  // fourth attempt on, the delay stays at 4000 ms.
  const std::vector<std::pair<int, int>> ladder = {{1, 800}, {2, 1500}, {3, 2500}, {4, 4000}, {9, 4000}};
  for (const auto& [attempt, ms] : ladder) EXPECT_EQ(DeferredSyncQueue::_delayForRetry(attempt).count(), ms);
  for (const char* text : {"Database has been locked", "SqliteDatabase locked", "x: database is locked"}) {
    EXPECT_TRUE(DeferredSyncQueue::_isDatabaseLockedError(text)) << text;
  }
  SyncTiming::current() = saved;
}

TEST(DeferredSyncQueue, WritesInRunsOfAtMostAThousandInQueueOrder) {
  auto journal = std::make_shared<LockedJournal>();
  auto queue = std::make_shared<DeferredSyncQueue>(journal);
  QStringList reported;
  // 2200 distinct ids cannot be merged, so they fill two runs of 1000 and leave 200 for the last.
  for (int i = 0; i < 2200; ++i) {
    reported << QString::number(i);
    queue->upsert(reported.back(), "ReviewRecord", tk::Json::object(), "set");
  }
  run(queue->flushWithinAsync(std::chrono::seconds(15)));
  EXPECT_EQ(journal->runSizes, (std::vector<std::size_t>{1000, 1000, 200}));
  EXPECT_EQ(journal->written, reported);
}

TEST_F(DeferredSyncQueueTest, TheExitWritesWhatIsStillQueuedBeforeTheDebounceEnds) {
  // Stretches the debounce a hundredfold, so a row found after the flush was written by the flush
  // and not by the timer.
  SyncTiming::current().scale = 100;
  SyncChangeRecorder::recordUpsertAsync("a", "ReviewRecord", row("a", 1), studySetId);
  run(SyncChangeRecorder::flushQueuedChangesAsync(std::chrono::milliseconds(5000)));
  EXPECT_EQ(journal(), QStringList{R"(upsert a {"id":"a","version":1})"});
}

}  // namespace
