#pragma once

// The rating of one answer; stored by index.
enum class ReviewDifficulty { hard, normal, easy };
inline constexpr int kReviewDifficultyCount = 3;
