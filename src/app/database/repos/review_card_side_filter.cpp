/*
 * Builds the condition and its arguments side by side, so that each placeholder in the text finds
 * its value at the same position.
 */
#include "database/repos/review_card_side_filter.h"

#include "database/models/record_values.h"

ReviewCardSideFilter ReviewCardSideFilter::of(const QString& reviewCardId, std::optional<ReviewCardSide> side) {
  ReviewCardSideFilter filter{QStringLiteral("\"reviewCardId\" = ?"), {reviewCardId.toStdString()}};
  if (side) {
    filter.where += QStringLiteral(" AND \"side\" = ?");
    filter.args.push_back(RecordValues::index(*side));
  }
  return filter;
}
