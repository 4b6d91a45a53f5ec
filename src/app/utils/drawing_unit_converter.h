#pragma once

// Canvas millimetres against text points and zoom values, and the width
// steps of the drawing tools (millimetres).
class DrawingUnitConverter {
 public:
  static double textPointsToCanvasMillimeters(double points);
  static double canvasMillimetersToTextPoints(double millimetres);
  // A canvas scale is logical pixels per millimetre; the unified zoom shows a
  // millimetre as large as a PDF page at that zoom shows 72/25.4 points.
  static double canvasScaleToUnifiedZoom(double canvasScale);
  static double unifiedZoomToCanvasScale(double unifiedZoom);

  static double clampRegularPenWidth(double width);
  static double clampMarkerWidth(double width);
  static double clampEraserWidth(double width);
  static double clampTapeWidth(double width);

 private:
  static double _quantize(double value, double maximum, double minimum, double step);
};
