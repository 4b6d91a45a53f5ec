#pragma once

#include "database/models/review_card_side.h"
#include "toolkit/sqlite/sql_types.h"

#include <QString>

#include <optional>

// The rows of one review card, of one face only when a side is given.
struct ReviewCardSideFilter {
  QString where;
  tk::SqlArgs args;

  static ReviewCardSideFilter of(const QString& reviewCardId, std::optional<ReviewCardSide> side);
};
