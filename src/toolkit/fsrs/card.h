#pragma once

#include <optional>
#include <stdexcept>

#include "toolkit/json/json.h"

namespace tk::fsrs {

enum class State { learning = 1, review = 2, relearning = 3 };

// A stored card state that cannot be read.
class CardFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The memory state of one card. Times are milliseconds since the epoch.
struct Card {
  qint64 cardId = 1;
  State state = State::learning;
  // The learning or relearning step; none in review.
  std::optional<int> step = 0;
  // Both none until the first answer.
  std::optional<double> stability;
  std::optional<double> difficulty;
  qint64 due = 0;
  std::optional<qint64> lastReview;

  // A card never answered: learning, at its first step.
  static Card fresh(qint64 cardId, qint64 due);

  // {"cardId", "state", "step", "stability", "difficulty", "due",
  // "lastReview"} in this order, times as UTC ISO text.
  Json toJson() const;
  // Raises CardFormatError for anything but such an object; stability and
  // difficulty accept any number.
  static Card fromJson(const Json& map);

  bool operator==(const Card&) const = default;
};

}  // namespace tk::fsrs
