#pragma once

#include "database/models/document_layer.h"
#include "database/repos/record_repos.h"

#include <vector>

// The drawing layers of every surface, reported to the sync journal as
// "DocumentLayer". Lists come by sortIndex, then creationTime.
class DocumentLayerRepos : public RecordRepos<DocumentLayer> {
 public:
  DocumentLayerRepos()
      : RecordRepos({.table = QStringLiteral("DocumentLayers"),
                     .type = QStringLiteral("DocumentLayer"),
                     .insertFailed = QStringLiteral("添加图层失败: "),
                     .updateFailed = QStringLiteral("更新图层失败: "),
                     .deleteFailed = QStringLiteral("删除图层失败: ")}) {}

  QCoro::Task<std::vector<DocumentLayer>> getListAsync(QString studySetId, QString filePathName);
  QCoro::Task<std::vector<DocumentLayer>> getListByStudysetAsync(QString studySetId);
  // All or nothing: a layer without a row fails the whole list.
  QCoro::Task<bool> updateListAsync(std::vector<DocumentLayer> layers);
};
