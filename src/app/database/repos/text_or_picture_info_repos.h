#pragma once

#include "database/models/text_or_picture_info.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "TextOrPictureInfos", in the table's own order.
class TextOrPictureInfoRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<TextOrPictureInfo>> getListByStudysetAsync(QString studySetId);
  // The objects of one canvas scope.
  QCoro::Task<std::vector<TextOrPictureInfo>> getListAsync(QString studySetId, QString filePathName);
  QCoro::Task<std::optional<TextOrPictureInfo>> getAsync(QString id);
  QCoro::Task<bool> insertAsync(TextOrPictureInfo info);
  QCoro::Task<bool> updateAsync(TextOrPictureInfo info, tk::SqlExecutor* txn = nullptr);
  // Leaves a "[DrawObjectDelete]" trace line with the stack of the caller.
  QCoro::Task<bool> deleteAsync(QString id);
  QCoro::Task<void> deleteByStudySetAsync(QString studySetId);
};
