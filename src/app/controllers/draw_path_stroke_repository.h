#pragma once

#include "controllers/stroke_repository.h"
#include "database/repos/draw_path_repos.h"

// The stroke store's repository in the running application: the strokes
// table through DrawPathRepos.
class DrawPathStrokeRepository : public StrokeRepository {
 public:
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, PreferredPage preferredPage,
                                       PageReady onPageReady) override;
  QCoro::Task<bool> replaceBatchAsync(DrawPathList toDelete, DrawPathList toInsert) override;
  QCoro::Task<bool> updateBatchAsync(DrawPathList changed, StrokesById previous) override;

 private:
  DrawPathRepos _repos;
};
