#pragma once

// What a review-board object shows; stored by index.
enum class ReviewObjectType { text, picture };
inline constexpr int kReviewObjectTypeCount = 2;
