/*
 * Converts sort options to their stored names and back through one shared table.
 */
#include "models/review_group_sort_option.h"

#include "models/enum_names.h"

namespace {

const EnumNames<ReviewGroupSortOption, 6>& names() {
  // The table receives names without values, so their order must follow the enumerators.
  static const EnumNames<ReviewGroupSortOption, 6> table(
      {QStringLiteral("lastReviewDesc"), QStringLiteral("lastReviewAsc"), QStringLiteral("dueCardCountDesc"),
       QStringLiteral("dueCardCountAsc"), QStringLiteral("nameAsc"), QStringLiteral("nameDesc")});
  return table;
}

}  // namespace

QString toString(ReviewGroupSortOption option) { return names().nameOf(option); }

std::optional<ReviewGroupSortOption> reviewGroupSortOptionFromName(const QString& name) {
  return names().valueOf(name);
}
