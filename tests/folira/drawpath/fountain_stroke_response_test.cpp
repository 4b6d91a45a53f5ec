#include "folira/drawpath/fountain_stroke_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

struct ResponseRow {
  double pressureFactor;
  double speedFactor;
  double pressure;
  std::optional<double> travel;
  double expected;
};

TEST(FountainStrokeResponse, ResolvesTheRowsOfThePenCurve) {
  const ResponseRow rows[] = {
      {0.0, 0.0, 0.3, std::nullopt, 1.0},
      {0.5, 0.0, 0.0, std::nullopt, 0.02},
      {0.5, 0.0, 0.85, std::nullopt, 1.0},
      {0.5, 0.0, 0.95, std::nullopt, 1.0},
      {0.5, 0.0, 0.425, std::nullopt, 0.5},
      // speed 1 at travel 1: thinning 1 - 0.6 atan(0.06), boost 2 - 1/3.
      {0.0, 1.0, 1.0, 1.0, (1 - 0.6 * std::atan(0.06)) * (2 - 1.0 / 3)},
      // beyond the boost travel only the thinning remains.
      {0.0, 1.0, 1.0, 4.0, 1 - 0.6 * std::atan(0.24)},
      // the widened result may exceed 1 up to 1 + speed factor.
      {0.0, 0.5, 1.0, 0.001, (1 - 0.3 * std::atan(0.00006)) * (1.5 - 0.001 * 0.5 / 3)},
  };
  for (const ResponseRow& row : rows) {
    const auto response = FountainStrokeResponse::forWriting(row.pressureFactor, row.speedFactor);
    EXPECT_NEAR(response.resolve(row.pressure, row.travel), row.expected, 1e-12)
        << row.pressureFactor << " " << row.speedFactor << " " << row.pressure;
  }
}

}  // namespace
