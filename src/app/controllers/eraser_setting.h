#pragma once

#include "controllers/eraser_mode.h"
#include "toolkit/rx/rx.h"

// The eraser's settings; panels change the members and then save.
class EraserSetting {
 public:
  // A normalised pen pressure at or above it is a firm press.
  double pressureEraserThreshold() const { return 1 - pressureEraserSensitivity.value() / 100; }

  tk::Rx<EraserMode> eraserMode{EraserMode::partial};
  tk::Rx<double> eraserRadius{5};
  // Whole numbers in 0..100.
  tk::Rx<double> pressureEraserSensitivity{50};
  tk::Rx<bool> eraseHandwriting{true};
  tk::Rx<bool> eraseBeautifiedGlyph{true};
  tk::Rx<bool> eraseTape{true};
};
