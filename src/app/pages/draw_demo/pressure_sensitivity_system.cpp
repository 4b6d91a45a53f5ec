#include "pages/draw_demo/pressure_sensitivity_system.h"

#include <algorithm>
#include <cmath>

namespace draw_demo {

namespace {

// Pens rarely report more than this; pressing harder changes nothing.
constexpr double kFullPressure = 0.8;
constexpr double kLightestTouch = 0.02;

}  // namespace

double PressureSensitivitySystem::processPressure(double raw) const {
  const double normalised = std::clamp(raw / kFullPressure, 0.0, 1.0);
  const double floor = std::pow(kLightestTouch, std::clamp(_sensitivity, 0.0, 1.0));
  return floor + (1 - floor) * normalised;
}

}  // namespace draw_demo
