#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A named list of study cards reviewed together. Deleting a group only marks
// it; its memberships go first.
struct ReviewCardGroup {
  QString id;
  QString studySetId;
  QString name;
  qint64 sortIndex = 0;
  // Kept by the review controller after every membership change.
  qint64 cardCount = 0;
  std::optional<QDateTime> lastReviewTime;
  QDateTime creationTime = QDateTime::currentDateTime();
  bool isDeleted = false;

  tk::Json toMap() const;
  static ReviewCardGroup fromMap(const tk::Json& map);

  bool operator==(const ReviewCardGroup&) const = default;
};
