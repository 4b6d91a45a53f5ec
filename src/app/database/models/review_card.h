#pragma once

#include "database/models/review_difficulty.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One study card enrolled in one review group, with its schedule. Answering
// changes the loaded card, which is then written back.
struct ReviewCard {
  QString id;
  QString groupId;
  QString studySetId;
  QString studyCardId;
  qint64 reviewSortIndex = 0;
  // None: never scheduled, so due at any time.
  std::optional<QDateTime> nextReviewTime;
  std::optional<QDateTime> lastReviewTime;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime updatedTime = QDateTime::currentDateTime();
  std::optional<ReviewDifficulty> lastDifficulty;
  qint64 reviewCount = 0;
  // The scheduler's own state, kept as opaque JSON text.
  std::optional<QString> fsrsCardData;

  tk::Json toMap() const;
  static ReviewCard fromMap(const tk::Json& map);

  bool operator==(const ReviewCard&) const = default;
};
