/*
 * Converts prediction levels to coefficients and labels, and a coefficient back to the level
 * nearest to it.
 */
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

QString StrokePredictionLevel::label() const {
  switch (_value) {
    case weak:
      return QStringLiteral("轻");
    case medium:
      return QStringLiteral("中");
    case strong:
      return QStringLiteral("强");
    case off:
      break;
  }
  return QStringLiteral("关闭");
}

StrokePredictionLevel StrokePredictionLevel::ofCoefficient(double coefficient) {
  // The limits lie midway between the coefficients 0, 12, 24 and 36: 17 gives weak, 18 medium.
  if (coefficient < 6) return off;
  if (coefficient < 18) return weak;
  if (coefficient < 30) return medium;
  return strong;
}
