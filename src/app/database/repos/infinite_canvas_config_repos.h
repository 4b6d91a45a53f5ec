#pragma once

#include "database/models/infinite_canvas_config.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// The backgrounds of free canvases, reported to the sync journal under
// "<studySetId>::<filePathName>". They leave the table only inside the
// deletion transactions of documents and canvases.
class InfiniteCanvasConfigRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<InfiniteCanvasConfig>> getListAsync(QString studySetId);
  QCoro::Task<std::optional<InfiniteCanvasConfig>> getAsync(QString studySetId, QString filePathName);
  QCoro::Task<bool> insertAsync(InfiniteCanvasConfig config);
  QCoro::Task<bool> updateAsync(InfiniteCanvasConfig config);

 private:
  static void _recordUpsertAsync(const InfiniteCanvasConfig& config);
};
