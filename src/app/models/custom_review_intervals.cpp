/*
 * Holds three review intervals in minutes and keeps each at 1 or more on both ways in. Edits
 * through copyWith raise low numbers to 1, while fromJson replaces unusable ones with the default
 * for that difficulty. toJson writes the same keys that fromJson reads, so the two must change
 * together.
 */
#include "models/custom_review_intervals.h"

#include <algorithm>
#include <cmath>

CustomReviewIntervals CustomReviewIntervals::copyWith(const Changes& changes) const {
  CustomReviewIntervals copy = *this;
  copy._hard = std::max<qint64>(1, changes.hardIntervalMinutes.value_or(_hard));
  copy._normal = std::max<qint64>(1, changes.normalIntervalMinutes.value_or(_normal));
  copy._easy = std::max<qint64>(1, changes.easyIntervalMinutes.value_or(_easy));
  return copy;
}

std::chrono::minutes CustomReviewIntervals::durationForDifficulty(ReviewDifficulty difficulty) const {
  switch (difficulty) {
    case ReviewDifficulty::easy:
      return std::chrono::minutes(_easy);
    case ReviewDifficulty::normal:
      return std::chrono::minutes(_normal);
    case ReviewDifficulty::hard:
      break;
  }
  return std::chrono::minutes(_hard);
}

tk::Json CustomReviewIntervals::toJson() const {
  tk::Json map = tk::Json::object();
  map["hardIntervalMinutes"] = _hard;
  map["normalIntervalMinutes"] = _normal;
  map["easyIntervalMinutes"] = _easy;
  return map;
}

// Accepts integers, fractions and numeric text. Zero and negative results count as unreadable:
// "-5" for hard gives 10, not 1.
qint64 CustomReviewIntervals::_parsePositiveMinutes(const tk::Json& value, qint64 fallback) {
  std::optional<qint64> minutes;
  if (value.is_number_integer()) {
    minutes = value.get<qint64>();
  } else if (value.is_number()) {
    // Rounds to the nearest minute, so 2.5 becomes 3, while 0.4 becomes 0 and ends in the
    // fallback.
    minutes = static_cast<qint64>(std::round(value.get<double>()));
  } else if (value.is_string()) {
    bool ok = false;
    const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) minutes = parsed;
  }
  return minutes && *minutes > 0 ? *minutes : fallback;
}

CustomReviewIntervals CustomReviewIntervals::fromJson(const tk::Json& value) {
  CustomReviewIntervals intervals;
  if (!value.is_object()) return intervals;
  const auto read = [&value](const char* key, qint64 fallback) {
    // Checks for the key first, so at() is only called for one that exists.
    return _parsePositiveMinutes(value.contains(key) ? value.at(key) : tk::Json(), fallback);
  };
  intervals._hard = read("hardIntervalMinutes", defaultHardMinutes);
  intervals._normal = read("normalIntervalMinutes", defaultNormalMinutes);
  intervals._easy = read("easyIntervalMinutes", defaultEasyMinutes);
  return intervals;
}
