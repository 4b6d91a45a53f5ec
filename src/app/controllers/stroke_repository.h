#pragma once

#include "database/models/draw_path.h"
#include "database/repos/draw_path_update_plan.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// What the stroke store needs of the stroke repository: the surface load
// from the database with its early page, the surface's stored state the
// caches are named by, and the two batch writes. Both writes log their own
// failure and answer false; sync journal entries are recorded after their
// commit, never by the store.
class StrokeRepository {
 public:
  struct LoadOptions {
    // The page to load first, or nothing.
    std::function<std::optional<qint64>()> preferredPage;
    // Called at most once, with that page and its strokes, as soon as they
    // are loaded.
    std::function<void(qint64 page, const DrawPathList& strokes)> onPageReady;
  };

  // The surface as stored now: the cache key every stroke write renews, and
  // how many strokes it holds.
  struct StoredState {
    QString cacheKey;
    qint64 strokeCount;

    bool operator==(const StoredState&) const = default;
  };

  virtual ~StrokeRepository() = default;

  // All strokes of the surface from its rows, by creation time, then id.
  // Errors are raised.
  virtual QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options = {}) = 0;
  // Nothing for a database that keeps no caches (one in memory). Errors are
  // raised.
  virtual QCoro::Task<std::optional<StoredState>> storedStateAsync(QString studySetId, QString filePathName) = 0;
  // Deletes the first list and inserts the second in one transaction.
  virtual QCoro::Task<bool> replaceBatchAsync(DrawPathList deleted, DrawPathList inserted) = 0;
  // Saves changed strokes against their previous versions as held in
  // memory; leaves each changed stroke's points text in its encoding cache.
  virtual QCoro::Task<bool> updateBatchAsync(DrawPathList strokes, DrawPathsById previous) = 0;
};
