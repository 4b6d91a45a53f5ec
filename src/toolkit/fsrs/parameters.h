#pragma once

#include <QtGlobal>
#include <array>
#include <vector>

namespace tk::fsrs {

// The configuration of a scheduler. The defaults are FSRS-6's published
// weights with a retention of 0.9 and no fuzz: every interval is exact, so
// the same answers always give the same schedule.
struct Parameters {
  static constexpr int weightCount = 21;
  static constexpr qint64 minute = 60'000;

  std::array<double, weightCount> weights = {0.2172, 1.1771, 3.2602, 16.1507, 7.0114, 0.57,   2.0966,
                                             0.0069, 1.5261, 0.112,  1.0178,  1.849,  0.1133, 0.3127,
                                             2.2934, 0.2191, 3.0004, 0.7536,  0.3332, 0.1437, 0.2};
  double desiredRetention = 0.9;
  // Durations in milliseconds.
  std::vector<qint64> learningSteps = {1 * minute, 10 * minute};
  std::vector<qint64> relearningSteps = {10 * minute};
  int maximumInterval = 36500;
};

}  // namespace tk::fsrs
