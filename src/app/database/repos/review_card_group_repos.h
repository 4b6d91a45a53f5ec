#pragma once

#include "database/models/review_card_group.h"
#include "database/repos/record_repos.h"

#include <optional>
#include <vector>

// Rows of "ReviewCardGroups". Deleting a group marks it and reports the
// marked group; only the removal of a whole study set deletes rows.
class ReviewCardGroupRepos : public RecordRepos<ReviewCardGroup> {
 public:
  ReviewCardGroupRepos()
      : RecordRepos({.table = QStringLiteral("ReviewCardGroups"),
                     .type = QStringLiteral("ReviewCardGroup"),
                     .insertFailed = QStringLiteral("添加复习组失败: "),
                     .updateFailed = QStringLiteral("更新复习组失败: ")}) {}

  // The groups not marked deleted, by sortIndex, then creationTime.
  QCoro::Task<std::vector<ReviewCardGroup>> getByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn);
  // `columns` maps column names to values in row encoding; names that are no
  // column of the table fail the update.
  QCoro::Task<bool> updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor& txn);
  QCoro::Task<bool> updateCardCountAsync(QString id, qint64 count, tk::SqlExecutor& txn);
  // Marks the group deleted (getAsync still finds it) and reports it.
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor& txn);
  QCoro::Task<bool> hardDeleteByStudySetAsync(QString studySetId, tk::SqlExecutor& txn);
};
