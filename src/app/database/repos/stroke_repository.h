#pragma once

#include "database/models/draw_path.h"
#include "database/repos/draw_path_update_plan.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <utility>

// What the stroke store needs of the stroke repository: the surface load
// from the database with its early page, the surface's stored state the
// caches are named by, and the two batch writes. Both writes log their own
// failure and answer an outcome that converts to false; sync journal entries
// are recorded after their commit, never by the store.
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

  // A surface: its study set id and file path name.
  using Surface = std::pair<QString, QString>;
  // What a write did to a surface it touched, read inside its transaction:
  // the cache key before it (none when the surface had no revision yet) and
  // the one it left. The key before a write is the one after the write
  // before it exactly when nothing else was written in between.
  struct StateStep {
    std::optional<QString> cacheKeyBefore;
    QString cacheKeyAfter;
  };
  // The answer of a write: whether it committed and, on a database that
  // keeps caches, the step of each surface it touched.
  struct WriteOutcome {
    bool committed = false;
    std::map<Surface, StateStep> steps;

    explicit operator bool() const { return committed; }
  };

  virtual ~StrokeRepository() = default;

  // The cache key of a surface at a revision, which names its cache entry:
  // lower-case hexadecimal SHA-256 of the JSON text of
  // [1, databasePath, studySetId, filePathName, revision].
  static QString cacheKey(const QString& databasePath, const QString& studySetId, const QString& filePathName,
                          const QString& revision);

  // All strokes of the surface from its rows, by creation time, then id.
  // Errors are raised.
  virtual QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options = {}) = 0;
  // Nothing for a database that keeps no caches (one in memory) or cannot
  // give the surface its first revision (one that takes no writes). Errors
  // of reading are raised.
  virtual QCoro::Task<std::optional<StoredState>> storedStateAsync(QString studySetId, QString filePathName) = 0;
  // The cache key of the state alone, which costs no count.
  virtual QCoro::Task<std::optional<QString>> cacheKeyAsync(QString studySetId, QString filePathName) = 0;
  // Deletes the first list and inserts the second in one transaction.
  virtual QCoro::Task<WriteOutcome> replaceBatchAsync(DrawPathList deleted, DrawPathList inserted) = 0;
  // Saves changed strokes against their previous versions as held in
  // memory; leaves each changed stroke's points text in its encoding cache.
  virtual QCoro::Task<WriteOutcome> updateBatchAsync(DrawPathList strokes, DrawPathsById previous) = 0;
};
