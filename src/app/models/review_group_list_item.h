#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// One row of the review-group list: a live group with its due count.
struct ReviewGroupListItem {
  QString groupId;
  QString studySetId;
  QString name;
  // None when the study set is not among the active sets.
  std::optional<QString> studySetName;
  qint64 dueCount = 0;
  qint64 cardCount = 0;
  std::optional<QDateTime> lastReviewTime;

  bool operator==(const ReviewGroupListItem&) const = default;
};
