/*
 * Checks that tool widths are rounded and held within each tool's range, and that unit conversions
 * undo each other.
 */
#include "utils/drawing_unit_converter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DrawingUnitConverter, QuantisesToolWidths) {
  // Rounding goes to the nearest step, so 0.126 becomes 0.15 for a pen, and 5 points, about 1.764
  // mm, become 1.8 for the eraser. Values that are not finite fall back to a fixed width instead
  // of a limit: an infinite tape width gives 1, though 30 is cut to 12.
  const struct {
    double (*clamp)(double);
    double in;
    double out;
  } cases[] = {
      {DrawingUnitConverter::clampRegularPenWidth, 0.074, 0.1},
      {DrawingUnitConverter::clampRegularPenWidth, 0.126, 0.15},
      {DrawingUnitConverter::clampRegularPenWidth, std::nan(""), 0.1},
      {DrawingUnitConverter::clampRegularPenWidth, 5, 2},
      {DrawingUnitConverter::clampMarkerWidth, 5, 5},
      {DrawingUnitConverter::clampMarkerWidth, 0.2, 0.5},
      {DrawingUnitConverter::clampEraserWidth, 5 * 25.4 / 72, 1.8},
      {DrawingUnitConverter::clampTapeWidth, 30, 12},
      {DrawingUnitConverter::clampTapeWidth, INFINITY, 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.clamp(c.in), c.out) << c.in;
}

TEST(DrawingUnitConverter, ConvertsUnitsBothWays) {
  EXPECT_DOUBLE_EQ(DrawingUnitConverter::textPointsToCanvasMillimeters(72), 25.4);
  EXPECT_DOUBLE_EQ(DrawingUnitConverter::canvasMillimetersToTextPoints(25.4), 72);
  EXPECT_DOUBLE_EQ(DrawingUnitConverter::unifiedZoomToCanvasScale(DrawingUnitConverter::canvasScaleToUnifiedZoom(3)), 3);
}

}  // namespace
