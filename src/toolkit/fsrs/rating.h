#pragma once

namespace tk::fsrs {

// How well an answer was recalled, by the numbers the formulas use.
enum class Rating { again = 1, hard = 2, good = 3, easy = 4 };

}  // namespace tk::fsrs
