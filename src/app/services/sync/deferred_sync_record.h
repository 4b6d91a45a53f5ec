#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>

// One queued report of a synced change: the action writes its journal
// entry when the queue is flushed.
struct DeferredSyncRecord {
  std::function<QCoro::Task<void>()> action;
  QString studySetId;
  QString objectType;
  QString objectId;
  QString operation;
  // Times the action met a locked database.
  int retryCount = 0;

  DeferredSyncRecord copyWith(int newRetryCount) const {
    DeferredSyncRecord copy = *this;
    copy.retryCount = newRetryCount;
    return copy;
  }
};

// The coalescing key of a report.
struct DeferredSyncKey {
  QString studySetId;
  QString objectType;
  QString objectId;
  QString operation;

  bool operator==(const DeferredSyncKey&) const = default;
};

inline size_t qHash(const DeferredSyncKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.studySetId, key.objectType, key.objectId, key.operation);
}
