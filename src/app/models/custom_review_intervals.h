#pragma once

#include <chrono>
#include <optional>

#include "database/models/review_difficulty.h"
#include "toolkit/json/json.h"

// The user's own fixed intervals, in whole minutes of at least 1, used in
// place of the scheduler's when the review intensity is custom.
class CustomReviewIntervals {
 public:
  static constexpr qint64 defaultHardMinutes = 10;
  static constexpr qint64 defaultNormalMinutes = 2880;
  static constexpr qint64 defaultEasyMinutes = 7200;

  qint64 hardIntervalMinutes() const { return _hard; }
  qint64 normalIntervalMinutes() const { return _normal; }
  qint64 easyIntervalMinutes() const { return _easy; }

  struct Changes {
    std::optional<qint64> hardIntervalMinutes;
    std::optional<qint64> normalIntervalMinutes;
    std::optional<qint64> easyIntervalMinutes;
  };
  // Values below 1 become 1.
  CustomReviewIntervals copyWith(const Changes& changes) const;
  std::chrono::minutes durationForDifficulty(ReviewDifficulty difficulty) const;

  tk::Json toJson() const;
  // Lenient: anything that is no object gives the defaults, and each value
  // that cannot be read its own default.
  static CustomReviewIntervals fromJson(const tk::Json& value);

  bool operator==(const CustomReviewIntervals&) const = default;

 private:
  static qint64 _parsePositiveMinutes(const tk::Json& value, qint64 fallback);

  qint64 _hard = defaultHardMinutes;
  qint64 _normal = defaultNormalMinutes;
  qint64 _easy = defaultEasyMinutes;
};
