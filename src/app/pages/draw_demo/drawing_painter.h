#pragma once

#include "pages/draw_demo/drawing_path.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace draw_demo {

class DrawingPageState;

// Draws the drawing board as its state is at the moment the painter is made:
// every stroke as a filled outline of varying width, the selected copies on
// top, the lasso, the selection box with its handles and the eraser ring.
// Nothing is kept between paints.
class DrawingPainter {
 public:
  explicit DrawingPainter(const DrawingPageState& state);

  // The size is not used: the canvas clips what is drawn.
  void paint(QPainter& canvas, QSizeF size) const;

  // The filled outline of a stroke: smoothed, sampled along a curve, with
  // half widths of pressure times the base width. Empty below two points.
  static QPainterPath strokeOutline(const DrawingPath& path);
  static std::vector<DrawingPoint> _smoothPoints(const std::vector<DrawingPoint>& points);
  static std::vector<DrawingPoint> _generateSmoothCurve(const std::vector<DrawingPoint>& points);
  static std::vector<QPointF> _calculateNormals(const std::vector<DrawingPoint>& points);

 private:
  void _drawStroke(QPainter& canvas, const DrawingPath& path) const;
  void _drawSelectedStrokes(QPainter& canvas) const;
  void _drawLasso(QPainter& canvas) const;
  void _drawSelectionHandles(QPainter& canvas, const QRectF& box, double rotation) const;
  void _drawRotateHandle(QPainter& canvas, QPointF centre) const;
  void _drawEraser(QPainter& canvas) const;
  bool _isSelected(const DrawingPath& path) const;

  DrawingPathList _strokes;
  DrawingPathList _selectedStrokes;
  std::optional<QRectF> _selectionBounds;
  double _selectionRotation;
  double _pendingRotation;
  std::vector<QPointF> _lassoPoints;
  std::optional<QPointF> _eraserPosition;
  double _eraserRadius;
};

}  // namespace draw_demo
