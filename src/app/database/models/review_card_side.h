#pragma once

// The face of a review card, stored by index.
enum class ReviewCardSide { question, answer };

inline constexpr int reviewCardSideCount = 2;
