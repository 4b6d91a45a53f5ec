#pragma once

#include "database/models/text_or_picture_info.h"
#include "database/repos/record_repos.h"

#include <optional>
#include <vector>

// Rows of "TextOrPictureInfos", in the table's own order.
class TextOrPictureInfoRepos : public RecordRepos<TextOrPictureInfo> {
 public:
  TextOrPictureInfoRepos()
      : RecordRepos({.table = QStringLiteral("TextOrPictureInfos"), .type = QStringLiteral("TextOrPictureInfo")}) {}

  QCoro::Task<std::vector<TextOrPictureInfo>> getListByStudysetAsync(QString studySetId);
  // The objects of one canvas scope.
  QCoro::Task<std::vector<TextOrPictureInfo>> getListAsync(QString studySetId, QString filePathName);
  // Leaves a "[DrawObjectDelete]" trace line with the stack of the caller.
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor& executor);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);
};
