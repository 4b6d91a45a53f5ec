#include "services/sync/deferred_sync_queue.h"

#include "services/sync/sync_timing.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/outcome.h"
#include "utils/stack_trace.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>

namespace {

QString jsonText(const tk::Json& map) { return QString::fromStdString(map.dump()); }

}  // namespace

DeferredSyncQueue::DeferredSyncQueue(std::shared_ptr<SyncJournalWriter> writer) : _writer(std::move(writer)) {
  _flushTimer.setSingleShot(true);
  _flushTimer.callOnTimeout([this] { tk::detach(_flushPendingRecordsAsync(), QStringLiteral("the sync journal flush")); });
}

void DeferredSyncQueue::upsert(const QString& objectId, const QString& objectType, const tk::Json& rowMap,
                               const QString& studySetId) {
  // The row is encoded when the entry is written, not at every report.
  auto writer = _writer;
  queue({[writer, objectId, objectType, rowMap, studySetId]() -> QCoro::Task<void> {
           co_await writer->enqueueObjectChangeAsync(objectId, objectType, QStringLiteral("upsert"), jsonText(rowMap),
                                                     studySetId);
         },
         studySetId, objectType, objectId, QStringLiteral("upsert")});
}

void DeferredSyncQueue::remove(const QString& objectId, const QString& objectType, const QString& studySetId) {
  auto writer = _writer;
  queue({[writer, objectId, objectType, studySetId]() -> QCoro::Task<void> {
           co_await writer->enqueueObjectChangeAsync(objectId, objectType, QStringLiteral("delete"),
                                                     QStringLiteral("{}"), studySetId);
         },
         studySetId, objectType, objectId, QStringLiteral("delete")});
}

void DeferredSyncQueue::storedUpsert(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap,
                                     const QString& objectId, const QString& objectType, const QString& studySetId) {
  auto writer = _writer;
  queue({[writer, loadRowMap, objectId, objectType, studySetId]() -> QCoro::Task<void> {
           const SyncStudySetSetting setting = co_await writer->getSettingAsync(studySetId);
           if (!setting.syncEnabled || setting.syncPaused) co_return;
           const std::optional<tk::Json> row = co_await loadRowMap();
           if (!row) co_return;
           co_await writer->enqueueObjectChangeAsync(objectId, objectType, QStringLiteral("upsert"), jsonText(*row),
                                                     studySetId);
         },
         studySetId, objectType, objectId, QStringLiteral("upsert")});
}

void DeferredSyncQueue::queue(DeferredSyncRecord record) {
  _markStudySetPendingAsync(record.studySetId);
  add(std::move(record));
  _scheduleFlush(SyncTiming::current().scaled(SyncTiming::current().recordDebounce));
}

void DeferredSyncQueue::add(DeferredSyncRecord record) {
  const DeferredSyncKey key{record.studySetId, record.objectType, record.objectId, record.operation};
  const auto drop = [this](const DeferredSyncKey& queued) {
    if (const auto it = _index.constFind(queued); it != _index.constEnd()) {
      _order.erase(*it);
      _index.erase(it);
    }
  };
  drop(key);
  if (record.operation == QLatin1String("delete")) {
    drop({record.studySetId, record.objectType, record.objectId, QStringLiteral("upsert")});
  }
  _order.emplace_back(key, std::move(record));
  _index.insert(key, std::prev(_order.end()));
}

void DeferredSyncQueue::retryFirst(DeferredSyncRecord record) { _retryLane.push_front(std::move(record)); }

DeferredSyncRecord DeferredSyncQueue::takeNext() {
  if (!_retryLane.empty()) {
    DeferredSyncRecord next = std::move(_retryLane.front());
    _retryLane.pop_front();
    return next;
  }
  auto [key, next] = std::move(_order.front());
  _order.pop_front();
  _index.remove(key);
  return next;
}

void DeferredSyncQueue::_markStudySetPendingAsync(const QString& studySetId) {
  if (_pendingStudySetMarks.contains(studySetId)) return;
  auto mark = [](std::weak_ptr<DeferredSyncQueue> self, std::shared_ptr<SyncJournalWriter> writer,
                 QString studySetId) -> QCoro::Task<void> {
    auto outcome = co_await tk::awaitOutcome(writer->markStudySetPendingAsync(studySetId));
    if (!outcome) {
      qWarning().noquote() << QStringLiteral("标记学习集待同步失败，后续同步入队仍会重试：") +
                                  StackTrace::message(outcome.error())
                           << "\n" << StackTrace::current();
    }
    if (const auto queue = self.lock()) queue->_pendingStudySetMarks.remove(studySetId);
  };
  tk::SharedTask<void> running(mark(weak_from_this(), _writer, studySetId));
  if (!running.isFinished()) _pendingStudySetMarks.insert(studySetId, running);
}

void DeferredSyncQueue::_scheduleFlush(std::chrono::milliseconds delay) {
  if (_flushing) return;
  _flushTimer.start(delay);
}

bool DeferredSyncQueue::_isDatabaseLockedError(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(QLatin1String("database has been locked")) || lower.contains(QLatin1String("database is locked")) ||
         lower.contains(QLatin1String("sqlitedatabase locked"));
}

std::chrono::milliseconds DeferredSyncQueue::_delayForRetry(int attempt) {
  const auto& delays = SyncTiming::current().lockRetryDelays;
  return delays[std::clamp(attempt, 1, 4) - 1];
}

QCoro::Task<void> DeferredSyncQueue::_flushPendingRecordsAsync() {
  if (_flushing || isEmpty()) co_return;
  const auto self = shared_from_this();
  _flushing = true;
  while (isNotEmpty()) {
    if (!co_await runRecordAsync(takeNext())) co_return;
  }
  _flushing = false;
}

QCoro::Task<bool> DeferredSyncQueue::runRecordAsync(DeferredSyncRecord record) {
  auto outcome = co_await tk::awaitOutcome(record.action());
  if (outcome) co_return true;
  const QString error = StackTrace::message(outcome.error());
  if (!_isDatabaseLockedError(error)) {
    qWarning().noquote() << QStringLiteral("同步变更入队失败，不影响本地操作：%1/%2，%3")
                                .arg(record.objectType, record.objectId, error)
                         << "\n" << StackTrace::current();
    co_return true;
  }
  const int attempt = record.retryCount + 1;
  const auto delay = _delayForRetry(attempt);
  qDebug().noquote() << QStringLiteral("同步变更入队遇到数据库锁，稍后重试：%1/%2，第%3次重试，%4ms后继续")
                            .arg(record.objectType, record.objectId)
                            .arg(attempt)
                            .arg(delay.count());
  retryFirst(record.copyWith(attempt));
  _flushing = false;
  _scheduleFlush(SyncTiming::current().scaled(delay));
  co_return false;
}

QCoro::Task<void> DeferredSyncQueue::flushWithinAsync(std::chrono::milliseconds bound) {
  const auto self = shared_from_this();
  QElapsedTimer elapsed;
  elapsed.start();
  while (isNotEmpty() || _flushing) {
    if (elapsed.elapsed() >= bound.count()) co_return;
    if (!_flushing) {
      _flushTimer.stop();
      tk::detach(_flushPendingRecordsAsync(), QStringLiteral("the sync journal flush at exit"));
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  }
}
