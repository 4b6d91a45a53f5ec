#pragma once

#include "database/models/document_layer.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// The drawing layers of every surface, reported to the sync journal as
// "DocumentLayer". Lists come by sortIndex, then creationTime.
class DocumentLayerRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<DocumentLayer>> getListAsync(QString studySetId, QString filePathName);
  QCoro::Task<std::vector<DocumentLayer>> getListByStudysetAsync(QString studySetId);
  QCoro::Task<std::optional<DocumentLayer>> getAsync(QString layerId);
  QCoro::Task<bool> insertAsync(DocumentLayer layer);
  QCoro::Task<bool> updateAsync(DocumentLayer layer);
  // All or nothing: a layer without a row fails the whole list.
  QCoro::Task<bool> updateListAsync(std::vector<DocumentLayer> layers);
  QCoro::Task<bool> deleteAsync(QString layerId);
};
