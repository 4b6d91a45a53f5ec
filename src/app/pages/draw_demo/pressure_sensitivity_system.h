#pragma once

namespace draw_demo {

// The drawing board's pressure curve: raw pressures from 0 to 0.8 map
// linearly onto a floor that grows as the sensitivity falls, up to 1.
class PressureSensitivitySystem {
 public:
  explicit PressureSensitivitySystem(double sensitivity) : _sensitivity(sensitivity) {}

  double processPressure(double raw) const;

 private:
  double _sensitivity;
};

}  // namespace draw_demo
