#pragma once

#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One queued report of a synced change, as plain data: the queue writes it
// to the journal when it is flushed.
struct DeferredSyncRecord {
  QString studySetId;
  QString objectType;
  QString objectId;
  QString operation;
  // The reported row map of an upsert; an empty map for a delete.
  std::shared_ptr<const tk::Json> row;
  // Set for a row read only when the entry is written: null when the row
  // is gone by then.
  std::function<QCoro::Task<std::optional<tk::Json>>()> loadRow;
  // Times the entry met a locked database.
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
