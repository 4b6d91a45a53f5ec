/*
 * Collects reports in memory and hands them to the journal writer in runs. A report goes through
 * queue(), which marks its set as pending, merges it into the ordered list and restarts a
 * single-shot timer. When the timer fires, one flush loop takes run after run until nothing is
 * left, with retried records ahead of the ordered list. The _flushing flag admits one loop at a
 * time. A locked database ends the loop, puts the unwritten records back and arms the timer again.
 */
#include "services/sync/deferred_sync_queue.h"

#include "services/sync/sync_timing.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>

namespace {

// The row must not be null here: a record with a loader has to be loaded first.
QString queuedRowText(const std::shared_ptr<const tk::Json>& row) { return QString::fromStdString(row->dump()); }

SyncObjectChange journalChangeOf(const DeferredSyncRecord& record, std::shared_ptr<const tk::Json> row) {
  return {record.objectId, record.objectType, record.operation, std::move(row), record.studySetId};
}

}  // namespace

DeferredSyncQueue::DeferredSyncQueue(std::shared_ptr<SyncJournalWriter> writer) : _writer(std::move(writer)) {
  // Single-shot, so that restarting it with each report pushes the flush back until reports pause.
  _flushTimer.setSingleShot(true);
  // Every edit waits for this one: a coarse timer may fire 5 % late.
  _flushTimer.setTimerType(Qt::PreciseTimer);
  _flushTimer.callOnTimeout([this] { tk::detach(_flushPendingRecordsAsync(), QStringLiteral("the sync journal flush")); });
}

// The row is kept as reported and encoded only when the entry is written,
// on a worker: a report makes no copy of it.
void DeferredSyncQueue::upsert(const QString& objectId, const QString& objectType, tk::Json rowMap,
                               const QString& studySetId) {
  queue({studySetId, objectType, objectId, QStringLiteral("upsert"),
         std::make_shared<const tk::Json>(std::move(rowMap)), {}});
}

void DeferredSyncQueue::remove(const QString& objectId, const QString& objectType, const QString& studySetId) {
  // One empty object is shared by all deletes. It is not null, so a delete can be written as "{}"
  // by the same path as an upsert.
  static const auto empty = std::make_shared<const tk::Json>(tk::Json::object());
  queue({studySetId, objectType, objectId, QStringLiteral("delete"), empty, {}});
}

void DeferredSyncQueue::storedUpsert(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap,
                                     const QString& objectId, const QString& objectType, const QString& studySetId) {
  // The row stays null and the loader is set; the journal steps tell the two kinds of record apart
  // by the loader alone.
  queue({studySetId, objectType, objectId, QStringLiteral("upsert"), nullptr, std::move(loadRowMap)});
}

void DeferredSyncQueue::queue(DeferredSyncRecord record) {
  // Comes before add(), which moves the record and its set id away.
  _markStudySetPendingAsync(record.studySetId);
  add(std::move(record));
  _scheduleFlush(SyncTiming::current().scaled(SyncTiming::current().recordDebounce));
}

// A report with the same key replaces the queued one and moves to the end: upsert A, upsert B,
// upsert A leaves B, then A with its newest row. A delete also drops the queued upsert of its
// object, but an upsert leaves a queued delete in place, so delete then upsert are both written in
// that order. Records in the retry lane are not merged.
void DeferredSyncQueue::add(DeferredSyncRecord record) {
  const DeferredSyncKey key{record.studySetId, record.objectType, record.objectId, record.operation};
  const auto drop = [this](const DeferredSyncKey& queued) {
    if (const auto it = _index.constFind(queued); it != _index.constEnd()) {
      // The list node goes before the index entry, because the iterator to it is read from that
      // entry.
      _order.erase(*it);
      _index.erase(it);
    }
  };
  drop(key);
  if (record.operation == QLatin1String("delete")) {
    drop({record.studySetId, record.objectType, record.objectId, QStringLiteral("upsert")});
  }
  _order.emplace_back(key, std::move(record));
  // List iterators stay valid while other nodes come and go, so the index can hold them.
  _index.insert(key, std::prev(_order.end()));
}

void DeferredSyncQueue::retryFirst(DeferredSyncRecord record) { _retryLane.push_front(std::move(record)); }

// Must not be called on an empty queue: front() of an empty list is undefined. Retried records
// were taken earlier than those in the ordered list, so they go first.
DeferredSyncRecord DeferredSyncQueue::takeNext() {
  if (!_retryLane.empty()) {
    DeferredSyncRecord next = std::move(_retryLane.front());
    _retryLane.pop_front();
    return next;
  }
  // Key and record are moved out of the node before it is erased, and the key is still needed for
  // the index.
  auto [key, next] = std::move(_order.front());
  _order.pop_front();
  _index.remove(key);
  return next;
}

void DeferredSyncQueue::_markStudySetPendingAsync(const QString& studySetId) {
  // A mark under way for the set covers this report too.
  if (_pendingStudySetMarks.contains(studySetId)) return;
  // The lambda captures nothing and takes everything as parameters, which the coroutine frame
  // keeps. Captures would be gone with the lambda after the first suspension. The weak pointer
  // lets the queue be destroyed while the mark runs.
  auto mark = [](std::weak_ptr<DeferredSyncQueue> self, std::shared_ptr<SyncJournalWriter> writer,
                 QString studySetId) -> QCoro::Task<void> {
    auto outcome = co_await tk::awaitOutcome(writer->markStudySetPendingAsync(studySetId));
    if (!outcome) {
      qWarning().noquote() << QStringLiteral("标记学习集待同步失败，后续同步入队仍会重试：") +
                                  StackTrace::message(outcome.error())
                           << "\n" << StackTrace::current();
    }
    // Removed after a failure as well, so the next report of the set tries again.
    if (const auto queue = self.lock()) queue->_pendingStudySetMarks.remove(studySetId);
  };
  tk::SharedTask<void> running(mark(weak_from_this(), _writer, studySetId));
  // A mark that ended without suspending has already done its removal; inserting it now would
  // leave an entry that blocks later marks.
  if (!running.isFinished()) _pendingStudySetMarks.insert(studySetId, running);
}

void DeferredSyncQueue::_scheduleFlush(std::chrono::milliseconds delay) {
  // No timer is needed during a flush, as its loop checks the queue again after each run and takes
  // new reports along.
  if (_flushing) return;
  _flushTimer.start(delay);
}

bool DeferredSyncQueue::_isDatabaseLockedError(const QString& text) { return isDatabaseLockedError(text); }

std::chrono::milliseconds DeferredSyncQueue::_delayForRetry(int attempt) {
  const auto& delays = SyncTiming::current().lockRetryDelays;
  // Attempts 1 to 4 pick entries 0 to 3, and later ones stay on the last: attempt 7 waits as long
  // as attempt 4.
  return delays[std::clamp(attempt, 1, 4) - 1];
}

// With 2500 records queued and nothing added, successive calls return 1000, 1000 and 500.
std::vector<DeferredSyncRecord> DeferredSyncQueue::takeRun() {
  std::vector<DeferredSyncRecord> run;
  while (isNotEmpty() && run.size() < runSize) run.push_back(takeNext());
  return run;
}

QCoro::Task<void> DeferredSyncQueue::_flushPendingRecordsAsync() {
  if (_flushing || isEmpty()) co_return;
  // Keeps the queue alive across the awaits, since the timer callback holds only a plain pointer.
  const auto self = shared_from_this();
  _flushing = true;
  while (isNotEmpty()) {
    // On false, retryLater has already cleared _flushing and armed the timer, so nothing is reset
    // here.
    if (!co_await writeRunAsync(takeRun())) co_return;
  }
  _flushing = false;
}

// An object can appear more than once, for example with both a delete and an upsert queued.
std::vector<SyncObjectKey> DeferredSyncQueue::unjournaledObjectsOf(const QString& studySetId) const {
  std::vector<SyncObjectKey> objects;
  const auto take = [&](const QString& setId, const QString& objectType, const QString& objectId) {
    if (setId == studySetId) objects.emplace_back(objectType, objectId);
  };
  for (const auto& [key, record] : _order) take(key.studySetId, key.objectType, key.objectId);
  for (const auto& record : _retryLane) take(record.studySetId, record.objectType, record.objectId);
  for (const auto& key : _writing) take(key.studySetId, key.objectType, key.objectId);
  return objects;
}

QCoro::Task<bool> DeferredSyncQueue::writeRunAsync(std::vector<DeferredSyncRecord> run) {
  for (const auto& record : run) {
    // Noted before the first await, so that unjournaledObjectsOf still finds these objects while
    // the run is in neither list.
    _writing.push_back({record.studySetId, record.objectType, record.objectId, record.operation});
  }
  const auto written = qScopeGuard([this] { _writing.clear(); });
  // The run is passed as a copy, because the records are needed again if this fails.
  auto outcome = co_await tk::awaitOutcome(journalRunAsync(run));
  if (outcome) co_return true;
  if (_isDatabaseLockedError(StackTrace::message(outcome.error()))) {
    retryLater(std::move(run), 0);
    co_return false;
  }
  // The run failed for another reason than a lock, so each record is tried alone. A lock at index
  // 2 of 5 puts back records 2, 3 and 4; 0 and 1 have been written or dropped by then.
  for (std::size_t i = 0; i < run.size(); ++i) {
    auto single = co_await tk::awaitOutcome(journalOneAsync(run[i]));
    if (single) continue;
    const QString error = StackTrace::message(single.error());
    if (_isDatabaseLockedError(error)) {
      retryLater(std::move(run), i);
      co_return false;
    }
    qWarning().noquote() << QStringLiteral("同步变更入队失败，不影响本地操作：%1/%2，%3")
                                .arg(run[i].objectType, run[i].objectId, error)
                         << "\n" << StackTrace::current();
  }
  co_return true;
}

QCoro::Task<void> DeferredSyncQueue::journalRunAsync(std::vector<DeferredSyncRecord> run) {
  std::vector<SyncObjectChange> changes;
  changes.reserve(run.size());
  // Remembers the answer per set, so that many stored rows of one set cost one setting read.
  QHash<QString, bool> syncing;
  for (const DeferredSyncRecord& record : run) {
    if (!record.loadRow) {
      changes.push_back(journalChangeOf(record, record.row));
      continue;
    }
    if (!syncing.contains(record.studySetId)) {
      const SyncStudySetSetting setting = co_await _writer->getSettingAsync(record.studySetId);
      syncing.insert(record.studySetId, setting.syncEnabled && !setting.syncPaused);
    }
    if (!syncing.value(record.studySetId)) continue;
    std::optional<tk::Json> row = co_await record.loadRow();
    // No row means the object is gone by now, and its entry is left out.
    if (row) changes.push_back(journalChangeOf(record, std::make_shared<const tk::Json>(std::move(*row))));
  }
  co_await _writer->enqueueObjectChangesAsync(std::move(changes));
}

// The same gate and loading as in journalRunAsync, for one record. Returning early counts as
// success, so the record is not retried.
QCoro::Task<void> DeferredSyncQueue::journalOneAsync(DeferredSyncRecord record) {
  std::shared_ptr<const tk::Json> row = record.row;
  if (record.loadRow) {
    const SyncStudySetSetting setting = co_await _writer->getSettingAsync(record.studySetId);
    if (!setting.syncEnabled || setting.syncPaused) co_return;
    std::optional<tk::Json> loaded = co_await record.loadRow();
    if (!loaded) co_return;
    row = std::make_shared<const tk::Json>(std::move(*loaded));
  }
  co_await _writer->enqueueObjectChangeAsync(record.objectId, record.objectType, record.operation, queuedRowText(row),
                                             record.studySetId);
}

void DeferredSyncQueue::retryLater(std::vector<DeferredSyncRecord> run, std::size_t first) {
  const DeferredSyncRecord& head = run[first];
  // The first record's count sets the attempt for all that go back: a count of 2 gives attempt 3
  // and the third delay.
  const int attempt = head.retryCount + 1;
  const auto delay = _delayForRetry(attempt);
  qDebug().noquote() << QStringLiteral("同步变更入队遇到数据库锁，稍后重试：%1/%2，第%3次重试，%4ms后继续")
                            .arg(head.objectType, head.objectId)
                            .arg(attempt)
                            .arg(delay.count());
  // Goes from last to first because each record is pushed to the front: b and c go in as c, then
  // b, and come out as b, c. Counting down to first with i - 1 keeps the unsigned index from
  // wrapping at zero.
  for (std::size_t i = run.size(); i > first; --i) retryFirst(run[i - 1].copyWith(attempt));
  // Cleared before scheduling, because _scheduleFlush does nothing while a flush runs.
  _flushing = false;
  _scheduleFlush(SyncTiming::current().scaled(delay));
}

QCoro::Task<void> DeferredSyncQueue::flushWithinAsync(std::chrono::milliseconds bound) {
  const auto self = shared_from_this();
  QElapsedTimer elapsed;
  elapsed.start();
  while (isNotEmpty() || _flushing) {
    // The bound is checked between waits and cancels nothing: a write under way goes on after this
    // returns.
    if (elapsed.elapsed() >= bound.count()) co_return;
    if (!_flushing) {
      // Neither the debounce nor a retry wait is sat out here. After a locked database, the next
      // round starts a new flush at once.
      _flushTimer.stop();
      tk::detach(_flushPendingRecordsAsync(), QStringLiteral("the sync journal flush at exit"));
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  }
}
