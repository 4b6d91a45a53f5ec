#pragma once

#include "database/models/draw_path.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <unordered_map>

// What the stroke store needs of the stroke repository: the surface load
// with its early page, and the two batch writes. Both writes log their own
// failure and answer false; sync journal entries are recorded after their
// commit, never by the store.
class StrokeRepository {
 public:
  // The page shown first, or none.
  using PreferredPage = std::function<std::optional<qint64>()>;
  using PageReady = std::function<void(qint64 pageNumber, const DrawPathList& strokes)>;
  using StrokesById = std::unordered_map<QString, std::shared_ptr<DrawPath>>;

  virtual ~StrokeRepository() = default;

  // All strokes of the surface, by creation time, then id. Errors are raised.
  virtual QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, PreferredPage preferredPage,
                                               PageReady onPageReady) = 0;
  virtual QCoro::Task<bool> replaceBatchAsync(DrawPathList toDelete, DrawPathList toInsert) = 0;
  // Leaves each changed stroke's points text in its encoding cache.
  virtual QCoro::Task<bool> updateBatchAsync(DrawPathList changed, StrokesById previous) = 0;
};
