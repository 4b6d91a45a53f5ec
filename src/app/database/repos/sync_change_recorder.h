#pragma once

#include "database/repos/unrecorded_executor.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// An object of a study set: its type and its id.
using SyncObjectKey = std::pair<QString, QString>;

// Where recorded changes go: the sync journal in the running application,
// a recording list in tests.
class SyncChangeSink {
 public:
  virtual ~SyncChangeSink() = default;
  // The row map is handed over, not copied: reports come by the thousand.
  virtual void upsert(const QString& objectId, const QString& objectType, tk::Json rowMap,
                      const QString& studySetId) = 0;
  virtual void remove(const QString& objectId, const QString& objectType, const QString& studySetId) = 0;
  // The row map is loaded only when the entry is written.
  virtual void storedUpsert(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap, const QString& objectId,
                            const QString& objectType, const QString& studySetId) = 0;
  // Writes what is still queued, for at most the given time.
  virtual QCoro::Task<void> flushWithinAsync(std::chrono::milliseconds bound);
  // The objects of the set whose reported change is not journaled yet, as
  // object type and id.
  virtual std::vector<SyncObjectKey> unjournaledObjectsOf(const QString& studySetId) const;
};

// Reports changes of synced records. Calls return at once and never fail
// their caller; local-only types, deletes without a study set and calls made
// while remote changes are applied are dropped here.
class SyncChangeRecorder {
 public:
  static void recordUpsertAsync(const QString& objectId, const QString& objectType, tk::Json rowMap,
                                const QString& studySetId);
  static void recordDeleteAsync(const QString& objectId, const QString& objectType, const QString& studySetId);
  static void recordStoredUpsertAsync(std::function<QCoro::Task<std::optional<tk::Json>>()> loadRowMap,
                                      const QString& objectId, const QString& objectType, const QString& studySetId);

  // Runs the action on an executor that writes through the given one; the
  // writes the action makes through it are not recorded. Writes of other
  // callers, also while the action is suspended, are recorded as usual.
  template <typename T>
  static QCoro::Task<T> runWithoutRecordingAsync(tk::SqlExecutor& executor,
                                                 std::function<QCoro::Task<T>(tk::SqlExecutor&)> action);

  // Returns the previous sink; null drops every change.
  static std::shared_ptr<SyncChangeSink> setSink(std::shared_ptr<SyncChangeSink> sink);
  static bool isRecording();
  // The exit's last chance for changes reported but not yet journaled.
  static QCoro::Task<void> flushQueuedChangesAsync(std::chrono::milliseconds bound);
  static std::vector<SyncObjectKey> unjournaledObjectsOf(const QString& studySetId);

 private:
  friend class UnrecordedExecutor;
  // Recording is off while one lives; it must never live across a co_await.
  struct Suppression {
    Suppression();
    ~Suppression();
  };
  static bool isLocalOnlyType(const QString& objectType);
};

template <typename T>
QCoro::Task<T> SyncChangeRecorder::runWithoutRecordingAsync(tk::SqlExecutor& executor,
                                                             std::function<QCoro::Task<T>(tk::SqlExecutor&)> action) {
  UnrecordedExecutor unrecorded(executor);
  co_return co_await action(unrecorded);
}
