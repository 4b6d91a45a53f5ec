#pragma once

#include <optional>

// Turns stylus pressure and pen speed into the pressure stored with each
// fountain point: a pressure curve, thinning with speed and a short boost
// while the pen has barely moved.
class FountainStrokeResponse {
 public:
  static FountainStrokeResponse forWriting(double pressureFactor, double speedFactor);

  double resolve(double pressure, std::optional<double> travel = std::nullopt) const;

 private:
  FountainStrokeResponse(double pressureFactor, double speedFactor);

  double _pressureFactor;
  double _speedFactor;
  double _minimumFactor = 0.02;
  double _thinningStrength;
  double _boostTravelLimit = 3.0;
};
