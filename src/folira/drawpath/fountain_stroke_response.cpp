/*
 * Multiplies a pressure curve, a thinning that grows with travel and an early boost into one
 * factor, held between the minimum factor and 1 plus the clamped speed factor.
 */
#include "folira/drawpath/fountain_stroke_response.h"

#include <algorithm>
#include <cmath>

namespace {

// Pressures from here on count as full pressure.
constexpr double kFullPressure = 0.85;

}  // namespace

FountainStrokeResponse::FountainStrokeResponse(double pressureFactor, double speedFactor)
    : _pressureFactor(pressureFactor),
      _speedFactor(speedFactor),
      _thinningStrength(std::clamp(speedFactor, 0.0, 1.0)) {}

FountainStrokeResponse FountainStrokeResponse::forWriting(double pressureFactor, double speedFactor) {
  return FountainStrokeResponse(pressureFactor, speedFactor);
}

double FountainStrokeResponse::resolve(double pressure, std::optional<double> travel) const {
  const double pf = std::clamp(_pressureFactor, 0.0, 1.0);
  const double sf = std::clamp(_speedFactor, 0.0, 1.0);
  // With a pressure factor of 1, a pressure of 0.425 gives (0.425 / 0.85)^2 = 0.25.
  const double curve = pf == 0 ? 1.0 : std::pow(std::clamp(pressure, 0.0, kFullPressure) / kFullPressure, 2 * pf);
  double thinning = 1.0;
  double boost = 1.0;
  if (travel) {
    const double t = *travel;
    if (_thinningStrength > 0) thinning = 1 - _thinningStrength * 0.6 * std::atan(t * 0.06);
    // The boost fades linearly: for sf 0.5, a travel of 1.5 gives 1.25 and 3 gives 1.
    if (sf > 0 && t > 0 && t <= _boostTravelLimit) boost = 1 + sf - t * sf / _boostTravelLimit;
  }
  return std::clamp(std::max(curve, _minimumFactor) * thinning * boost, _minimumFactor, 1 + sf);
}
