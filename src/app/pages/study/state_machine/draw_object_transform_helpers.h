#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// The geometry and the look every selection frame shares: minimum sizes,
// the rotate handle, turning points, the anchor and factor of a corner
// resize, and the dashed frame with its handles. Lengths are screen pixels
// divided by the view's zoom, so handles keep their size on screen while
// the content lies in document units. Angles are radians, clockwise on
// screen. A rotated frame is its unrotated rectangle plus an angle about
// the rectangle's centre.
class DrawObjectTransformHelpers {
 public:
  static constexpr double smallestZoom = 0.001;
  static constexpr double minimumSelectionSide = 50;
  static constexpr double minimumResizeSide = 30;
  static constexpr double rotateHandleDistance = 28;
  static constexpr double rotateHandleHitSide = 24;
  static constexpr double dashLength = 5;
  static constexpr double cornerHandleRadius = 5;
  static constexpr double rotateKnobRadius = 8;
  static constexpr double rotateIconSide = 12;
  static constexpr double strokeWidth = 1;
  static constexpr double smallestResizeVectorSquared = 0.000001;
  static constexpr char32_t rotateIcon = 0xE53F;

  static double minimumSelectionExtent(double zoom);
  static double selectionExtentForContent(double extent, double zoom);
  static double minimumResizeSelectionExtent(double zoom);
  static QPointF getRotateHandleCenter(const QRectF& rect, double zoom);
  static QRectF getRotateHandleHitRect(const QRectF& rect, double zoom);
  static QPointF rotatePoint(QPointF point, QPointF center, double angle);
  // handleName is "topLeft", "topRight", "bottomLeft" or "bottomRight";
  // any other raises std::invalid_argument.
  static QPointF oppositeResizeAnchor(const QRectF& rect, const QString& handleName, double angle);
  // The projection of the drag onto the anchor-to-start vector; 1 when that
  // vector is too short to measure.
  static double anchoredResizeScale(QPointF anchor, QPointF start, QPointF current);
  static void drawSelectionHandles(QPainter& canvas, const QRectF& rect, double angle, double zoom);
  static void drawCornerSelectionHandles(QPainter& canvas, const QRectF& rect, double zoom);

  // A zoom raised to at least smallestZoom (not-a-number stays so).
  static double clampedZoom(double zoom);

 private:
  static void _drawFrameAndCorners(QPainter& canvas, const QRectF& rect, double zoom);
  static void _drawRotateHandle(QPainter& canvas, const QRectF& rect, double zoom);
};
