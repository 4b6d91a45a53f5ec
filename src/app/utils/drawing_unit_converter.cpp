/*
 * Converts lengths at 72 points to 25.4 millimetres, converts canvas scales to zooms and back
 * through one shared constant, and snaps tool widths to a grid. The four clamp functions differ
 * only in the limits and the step they pass to _quantize.
 */
#include "utils/drawing_unit_converter.h"

#include "utils/stroke_bounds.h"

#include <QString>

#include <algorithm>
#include <cmath>

double DrawingUnitConverter::textPointsToCanvasMillimeters(double points) { return points * 25.4 / 72; }

double DrawingUnitConverter::canvasMillimetersToTextPoints(double millimetres) { return millimetres * 72 / 25.4; }

double DrawingUnitConverter::canvasScaleToUnifiedZoom(double canvasScale) { return canvasScale / pointsPerMillimetre; }

double DrawingUnitConverter::unifiedZoomToCanvasScale(double unifiedZoom) { return unifiedZoom * pointsPerMillimetre; }

double DrawingUnitConverter::clampRegularPenWidth(double width) { return _quantize(width, 2, 0.1, 0.05); }

double DrawingUnitConverter::clampMarkerWidth(double width) { return _quantize(width, 10, 0.5, 0.1); }

double DrawingUnitConverter::clampEraserWidth(double width) { return _quantize(width, 20, 1, 0.1); }

double DrawingUnitConverter::clampTapeWidth(double width) { return _quantize(width, 12, 1, 0.1); }

double DrawingUnitConverter::_quantize(double value, double maximum, double minimum, double step) {
  // std::clamp would let a NaN through, so it and the infinities become the minimum first.
  if (!std::isfinite(value)) value = minimum;
  value = std::clamp(value, minimum, maximum);
  // Steps count from the minimum, not from zero: a pen width of 0.17 is 1.4 steps of 0.05 above
  // 0.1, rounds to 1 step and gives 0.15.
  value = std::clamp(minimum + std::round((value - minimum) / step) * step, minimum, maximum);
  // Through two-decimal text, so that 0.15000000000000002 reads 0.15.
  return QString::number(value, 'f', 2).toDouble();
}
