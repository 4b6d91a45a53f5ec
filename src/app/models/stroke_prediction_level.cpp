#include "models/stroke_prediction_level.h"

double StrokePredictionLevel::coefficient() const {
  switch (_value) {
    case weak:
      return 12;
    case medium:
      return 24;
    case strong:
      return 36;
    case off:
      break;
  }
  return 0;
}

StrokePredictionLevel StrokePredictionLevel::ofCoefficient(double coefficient) {
  if (coefficient < 6) return off;
  if (coefficient < 18) return weak;
  if (coefficient < 30) return medium;
  return strong;
}
