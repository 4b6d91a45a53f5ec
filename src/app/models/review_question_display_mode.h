#pragma once

// How much of a card's question a review session shows at first; stored by
// name.
enum class ReviewQuestionDisplayMode { firstItem, allItems };
