#pragma once

#include "database/models/draw_path.h"
#include "database/repos/draw_path_update_plan.h"
#include "database/repos/repos_base.h"

#include <functional>
#include <optional>

// The strokes, built for volume: a document may hold tens of thousands of
// them with megabytes of point text. Loads come in bounded batches, the page
// in view first, and repeated loads come from the stroke document cache
// while the document's stroke-cache revision stands; writes run in one
// transaction each and are reported to the sync journal as "DrawPath".
class DrawPathRepos : public ReposBase {
 public:
  struct LoadOptions {
    // The page to load first, or nothing.
    std::function<std::optional<qint64>()> preferredPage;
    // Called at most once, with that page and its strokes, as soon as they
    // are loaded.
    std::function<void(qint64 page, const DrawPathList& strokes)> onPageReady;
  };

  // All strokes of one document by creationTime, then id.
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options = {});
  QCoro::Task<DrawPathList> getListByStudysetAsync(QString studySetId);
  // Deletes the first list and inserts the second in one transaction.
  QCoro::Task<bool> replaceBatchAsync(DrawPathList deleted, DrawPathList inserted);
  // Saves changed strokes against their previous versions as held in
  // memory. A stroke whose row is gone fails the whole save.
  QCoro::Task<bool> updateBatchAsync(DrawPathList strokes, DrawPathsById previous);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);

  // Fixes what _supportsUpdateFromAsync answers for the database, so that
  // tests and benchmarks can run the per-row path on a library that has
  // UPDATE … FROM.
  static void overrideUpdateFromSupport(const std::shared_ptr<tk::SqliteWorker>& database, bool supported);

 private:
  static QCoro::Task<std::optional<QString>> _cacheRevisionAsync(tk::SqliteWorker& database, QString studySetId,
                                                                 QString filePathName);
  static QCoro::Task<bool> _supportsUpdateFromAsync(std::shared_ptr<tk::SqliteWorker> database);
  static QCoro::Task<DrawPathList> strokesOfRowsAsync(tk::SqlRows rows);
};
