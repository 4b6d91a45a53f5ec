#pragma once

#include "database/models/review_card.h"
#include "database/repos/record_repos.h"

#include <QSet>

#include <optional>
#include <vector>

// Rows of "ReviewCards": memberships of study cards in review groups. No
// operation opens a transaction of its own. An insert fails for an existing
// id or an existing pair of group and study card.
class ReviewCardRepos : public RecordRepos<ReviewCard> {
 public:
  ReviewCardRepos()
      : RecordRepos({.table = QStringLiteral("ReviewCards"),
                     .type = QStringLiteral("ReviewCard"),
                     .insertFailed = QStringLiteral("添加复习卡片失败: "),
                     .updateFailed = QStringLiteral("更新复习卡片失败: "),
                     .deleteFailed = QStringLiteral("删除复习卡片失败: ")}) {}

  QCoro::Task<std::vector<ReviewCard>> getByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn);
  // By reviewSortIndex, then creationTime.
  QCoro::Task<std::vector<ReviewCard>> getByGroupIdAsync(QString groupId, tk::SqlExecutor& txn);
  QCoro::Task<std::vector<ReviewCard>> getByStudyCardIdAsync(QString studySetId, QString studyCardId,
                                                             tk::SqlExecutor& txn);
  QCoro::Task<qint64> countByGroupIdAsync(QString groupId, tk::SqlExecutor& txn);
  // Cards never scheduled, or scheduled no later than `time`.
  QCoro::Task<qint64> countDueByGroupIdAsync(QString groupId, QDateTime time);
  // One past the group's largest reviewSortIndex; 0 for an empty group.
  QCoro::Task<qint64> getNextSortIndexByGroupIdAsync(QString groupId, tk::SqlExecutor& txn);
  // The earliest review later than `now`, over all study sets or the given
  // ones; a set holding only blank ids gives none without a query.
  QCoro::Task<std::optional<QDateTime>> getNextFutureReviewTimeAsync(
      QDateTime now, std::optional<QSet<QString>> studySetIds = std::nullopt);
  QCoro::Task<bool> updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor& txn);
  // Gives each listed card its position as reviewSortIndex; blank ids are
  // skipped and keep their position unused. Stops at the first card that
  // cannot be updated; what was written stays to the caller's transaction.
  QCoro::Task<bool> reorderByGroupIdAsync(QString groupId, QStringList cardIds, tk::SqlExecutor& txn);
};
