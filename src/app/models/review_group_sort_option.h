#pragma once

#include <QString>
#include <optional>

// Orders of the review-group list; stored by name.
enum class ReviewGroupSortOption {
  lastReviewDesc,
  lastReviewAsc,
  dueCardCountDesc,
  dueCardCountAsc,
  nameAsc,
  nameDesc
};

QString toString(ReviewGroupSortOption option);
std::optional<ReviewGroupSortOption> reviewGroupSortOptionFromName(const QString& name);
