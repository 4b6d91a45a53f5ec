#pragma once

#include "services/sync/deferred_sync_record.h"
#include "database/repos/sync_change_recorder.h"
#include "services/sync/sync_journal_writer.h"
#include "toolkit/async/shared_task.h"

#include <QHash>
#include <QTimer>

#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <vector>

// The recorder's sink in the running application: reports are coalesced by
// object and operation (a delete cancels a queued upsert of the object) and
// written to the journal in runs, in queue order, once no report came for
// the debounce time. A run that meets a locked database is retried first,
// after a growing wait and without limit; after any other failure its
// entries are written one by one, so that only the faulty one drops.
// Reporting does no database work.
class DeferredSyncQueue final : public SyncChangeSink, public std::enable_shared_from_this<DeferredSyncQueue> {
 public:
  explicit DeferredSyncQueue(std::shared_ptr<SyncJournalWriter> writer);

  // Entries written together at most: an edit of a thousand strokes is
  // journaled in one transaction and waits for one commit, not two.
  static constexpr std::size_t runSize = 1000;

  void upsert(const QString& objectId, const QString& objectType, tk::Json rowMap,
              const QString& studySetId) override;
  void remove(const QString& objectId, const QString& objectType, const QString& studySetId) override;
  void storedUpsert(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap, const QString& objectId,
                    const QString& objectType, const QString& studySetId) override;

  void add(DeferredSyncRecord record);
  void retryFirst(DeferredSyncRecord record);
  bool isEmpty() const { return _retryLane.empty() && _order.empty(); }
  bool isNotEmpty() const { return !isEmpty(); }
  DeferredSyncRecord takeNext();

  // Writes what is queued now, for at most the given time (the exit runs
  // this before the database closes).
  QCoro::Task<void> flushWithinAsync(std::chrono::milliseconds bound) override;
  // Queued, waiting for a retry, or in the run being written.
  std::vector<SyncObjectKey> unjournaledObjectsOf(const QString& studySetId) const override;

  static std::chrono::milliseconds _delayForRetry(int attempt);
  static bool _isDatabaseLockedError(const QString& text);

 private:
  void queue(DeferredSyncRecord record);
  void _markStudySetPendingAsync(const QString& studySetId);
  void _scheduleFlush(std::chrono::milliseconds delay);
  QCoro::Task<void> _flushPendingRecordsAsync();
  std::vector<DeferredSyncRecord> takeRun();
  // False when the flush has to stop for a locked database.
  QCoro::Task<bool> writeRunAsync(std::vector<DeferredSyncRecord> run);
  // Raises what the run raised: a stored row is loaded only for a set that
  // syncs, asked once per set.
  QCoro::Task<void> journalRunAsync(std::vector<DeferredSyncRecord> run);
  QCoro::Task<void> journalOneAsync(DeferredSyncRecord record);
  // Puts the records from the first on back at the front, for a retry
  // after the wait of their next attempt.
  void retryLater(std::vector<DeferredSyncRecord> run, std::size_t first);

  std::shared_ptr<SyncJournalWriter> _writer;
  std::list<std::pair<DeferredSyncKey, DeferredSyncRecord>> _order;
  QHash<DeferredSyncKey, std::list<std::pair<DeferredSyncKey, DeferredSyncRecord>>::iterator> _index;
  std::deque<DeferredSyncRecord> _retryLane;
  // The run being written: its entries are in neither list meanwhile.
  std::vector<DeferredSyncKey> _writing;
  QHash<QString, tk::SharedTask<void>> _pendingStudySetMarks;
  bool _flushing = false;
  QTimer _flushTimer;
};
