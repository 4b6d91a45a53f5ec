#pragma once

#include "database/models/review_difficulty.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// One answer given to a review card; its study set is the card's.
struct ReviewRecord {
  QString id;
  QString reviewCardId;
  QDateTime reviewedAt;
  ReviewDifficulty difficulty = ReviewDifficulty::normal;

  tk::Json toMap() const;
  // A map without a difficulty fails first, with std::invalid_argument
  // "Review difficulty is required".
  static ReviewRecord fromMap(const tk::Json& map);
};
