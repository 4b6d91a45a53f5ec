#pragma once

#include "folira/pdfium/pdf_native_point.h"

#include <QPointF>

#include <vector>

// The outline of one segment of a pressure stroke: the left edge as a cubic
// Bezier from `leftStart` to `leftEnd`, then the right edge back from
// `rightStart` (at the far end) to `rightEnd` (at the near end).
struct PressureCurveSegment {
  QPointF leftStart;
  QPointF leftControl1;
  QPointF leftControl2;
  QPointF leftEnd;
  QPointF rightStart;
  QPointF rightControl1;
  QPointF rightControl2;
  QPointF rightEnd;
};

// A variable-width stroke in the top-down page space, from the points'
// pressure: segments with Bezier edges whose radius follows a monotone
// cubic, and round caps at both ends and at corners that turn by more than
// 120 degrees.
struct PressureStrokeGeometry {
  std::vector<QPointF> points;
  std::vector<double> radii;
  std::vector<double> lengths;
  std::vector<QPointF> directions;
  std::vector<QPointF> tangents;
  std::vector<bool> sharp;
  std::vector<bool> capped;
  std::vector<double> slopes;

  // Points closer than 0.01 to the previous kept point merge into it,
  // keeping the larger radius.
  static PressureStrokeGeometry _buildPressureStrokeGeometry(const std::vector<PdfNativePoint>& points,
                                                             double width);
  PressureCurveSegment _buildPressureCurveSegment(std::size_t segment) const;

 private:
  void _keepPoints(const std::vector<PdfNativePoint>& input, double width);
  void _buildSegments();
  void _buildTangents();
  void _buildMonotoneRadiusSlopes();
  // The shorter of a segment and its neighbour on the given side (the
  // segment itself at a sharp point or at the stroke's end).
  double _handleLength(std::size_t segment, std::size_t point, std::size_t neighbour) const;
};

// Dot product with negative results replaced by 0.
double _positiveDot(QPointF a, QPointF b);
