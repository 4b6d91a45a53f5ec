#pragma once

#include "database/repos/stroke_repository.h"
#include "database/models/draw_path.h"
#include "database/repos/draw_path_update_plan.h"
#include "database/repos/repos_base.h"

// The strokes, built for volume: a document may hold tens of thousands of
// them with megabytes of point text. Loads turn rows into strokes in bounded
// batches, the page in view first; writes run in one transaction each and
// are reported to the sync journal as "DrawPath". Every write renews the
// document's stroke-cache revision, which names its cache entries.
class DrawPathRepos : public ReposBase, public StrokeRepository {
 public:
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options = {}) override;
  QCoro::Task<std::optional<StoredState>> storedStateAsync(QString studySetId, QString filePathName) override;
  QCoro::Task<std::optional<QString>> cacheKeyAsync(QString studySetId, QString filePathName) override;
  QCoro::Task<DrawPathList> getListByStudysetAsync(QString studySetId);
  QCoro::Task<WriteOutcome> replaceBatchAsync(DrawPathList deleted, DrawPathList inserted) override;
  // A stroke whose row is gone is left out (and logged); the others are
  // saved.
  // A stroke whose row keeps its points is reported to the sync journal as
  // its stored row, read when the journal takes it.
  QCoro::Task<WriteOutcome> updateBatchAsync(DrawPathList strokes, DrawPathsById previous) override;
  // The row of the stroke with the id, as stored; none when it has none.
  QCoro::Task<std::optional<tk::Json>> storedRowAsync(QString id);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);

  // Fixes what _supportsUpdateFromAsync answers for the database, so that
  // tests and benchmarks can run the per-row path on a library that has
  // UPDATE … FROM.
  static void overrideUpdateFromSupport(const std::shared_ptr<tk::SqliteWorker>& database, bool supported);

 private:
  static QCoro::Task<bool> _supportsUpdateFromAsync(std::shared_ptr<tk::SqliteWorker> database);
  static QCoro::Task<DrawPathList> strokesOfRowsAsync(tk::SqlRows rows);
};
