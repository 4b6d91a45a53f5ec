/*
 * Turns the strokes, selection, lasso and eraser of a drawing page state into QPainter calls. A
 * stroke passes from its samples through smoothing, curve sampling and normals to one closed
 * outline, which is then filled. paint fixes the stacking order, from the unselected strokes at
 * the bottom to the eraser on top. The steps that turn the canvas save and restore it, so a
 * rotation does not leak into what is drawn next.
 */
#include "pages/draw_demo/drawing_painter.h"

#include "pages/draw_demo/drawing_page_state.h"
#include "pages/draw_demo/material_icon.h"
#include "pages/draw_demo/resize_handle.h"
#include "utils/icon_image_cache.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace draw_demo {

namespace {

const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kYellow = QColor::fromRgba(0xFFFDD835);
constexpr double kRotateHandleRadius = 12;
// The icon is drawn into a square of twice the handle's radius; asking for
// more pixels keeps it sharp on high-density screens.
constexpr int kRotateIconPixels = 48;
constexpr QRgb kRotateIconColor = 0xFF424242;

// A zero vector comes back unchanged, which avoids a division by zero when two samples coincide.
QPointF normalized(QPointF v) {
  const double length = std::hypot(v.x(), v.y());
  return length == 0 ? v : v / length;
}

// The middle point counts twice, in offset and pressure alike: pressures 0, 1, 0 give (0 + 2 + 0)
// / 4 = 0.5.
DrawingPoint weightedMean(const DrawingPoint& before, const DrawingPoint& at, const DrawingPoint& after) {
  return {(before.offset + 2 * at.offset + after.offset) / 4, (before.pressure + 2 * at.pressure + after.pressure) / 4};
}

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the bend between them. For 0, 0, 3, 3
// and t = 1/3 the result is 0.5 * (1 + 1 - 2/9), about 0.89.
double catmullRom(double p0, double p1, double p2, double p3, double t) {
  return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

// The curve can swing beyond p1 and p2, so only the offset follows it; the pressure is blended
// linearly and stays between the two samples.
DrawingPoint _interpolatePoint(const DrawingPoint& p0, const DrawingPoint& p1, const DrawingPoint& p2,
                               const DrawingPoint& p3, double t) {
  return {QPointF(catmullRom(p0.offset.x(), p1.offset.x(), p2.offset.x(), p3.offset.x(), t),
                  catmullRom(p0.offset.y(), p1.offset.y(), p2.offset.y(), p3.offset.y(), t)),
          p1.pressure + (p2.pressure - p1.pressure) * t};
}

QPen bluePen(double width) { return QPen(kBlue, width); }

// Turns the canvas by the angle about the centre; a no-op for 0.
void turnAbout(QPainter& canvas, QPointF centre, double angle) {
  if (angle == 0) return;
  // Points pass through these calls from last to first: the centre moves to the origin, the turn
  // happens there, and the centre moves back. The angle is in radians, while QPainter::rotate
  // takes degrees.
  canvas.translate(centre);
  canvas.rotate(qRadiansToDegrees(angle));
  canvas.translate(-centre);
}

}  // namespace

// The lists are copied but the strokes in them stay shared, so a stroke added to the state later
// is not drawn, while one changed in place is.
DrawingPainter::DrawingPainter(const DrawingPageState& state)
    : _strokes(state.strokes),
      _selectedStrokes(state.selectedStrokes),
      _selectionBounds(state.selectionBounds),
      _selectionRotation(state.selectionRotation),
      _pendingRotation(state.pendingRotation),
      _lassoPoints(state.lassoPoints),
      _eraserPosition(state.eraserPosition),
      _eraserRadius(state.eraserRadius) {}

std::vector<DrawingPoint> DrawingPainter::_smoothPoints(const std::vector<DrawingPoint>& points) {
  if (points.size() < 3) return points;
  std::vector<DrawingPoint> smoothed = points;
  // Reads from points and not from smoothed, so one average never feeds into the next. The first
  // and last samples are left alone, and the stroke still begins and ends where it was drawn.
  for (size_t k = 1; k + 1 < points.size(); ++k) smoothed[k] = weightedMean(points[k - 1], points[k], points[k + 1]);
  return smoothed;
}

// Keeps every sample and adds two interpolated points between neighbours: 4 points become 1 + 3 *
// 3 = 10. Two points stay a straight line.
std::vector<DrawingPoint> DrawingPainter::_generateSmoothCurve(const std::vector<DrawingPoint>& points) {
  if (points.size() < 3) return points;
  std::vector<DrawingPoint> curve{points.front()};
  curve.reserve(1 + 3 * (points.size() - 1));
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    // The first segment has no point before it and the last none after it, so the segment's own
    // end point stands in.
    const DrawingPoint& p0 = points[i == 0 ? i : i - 1];
    const DrawingPoint& p3 = points[i + 2 < points.size() ? i + 2 : i + 1];
    for (double t : {1.0 / 3, 2.0 / 3})
      curve.push_back(_interpolatePoint(p0, points[i], points[i + 1], p3, t));
    curve.push_back(points[i + 1]);
  }
  return curve;
}

// Each normal is the local direction turned by a quarter: (1, 0) gives (0, 1). Inner points add
// the unit directions of both adjoining segments, so a long segment does not outweigh a short one.
// A single point is not allowed, since k = 0 reads points[1].
std::vector<QPointF> DrawingPainter::_calculateNormals(const std::vector<DrawingPoint>& points) {
  const size_t n = points.size();
  std::vector<QPointF> normals;
  normals.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    QPointF direction;
    if (k == 0) {
      direction = normalized(points[1].offset - points[0].offset);
    } else if (k == n - 1) {
      direction = normalized(points[k].offset - points[k - 1].offset);
    } else {
      direction = normalized(normalized(points[k].offset - points[k - 1].offset) +
                             normalized(points[k + 1].offset - points[k].offset));
    }
    normals.emplace_back(-direction.y(), direction.x());
  }
  return normals;
}

QPainterPath DrawingPainter::strokeOutline(const DrawingPath& path) {
  const std::vector<DrawingPoint> points = _generateSmoothCurve(_smoothPoints(path.points));
  QPainterPath outline;
  // Keeps the area filled where a stroke crosses itself; the default odd-even rule would leave a
  // hole there.
  outline.setFillRule(Qt::WindingFill);
  if (points.size() < 2) return outline;
  const std::vector<QPointF> normals = _calculateNormals(points);
  // The offset goes to each side of the centre line, so pressure 0.5 and base width 5 give 2.5 per
  // side, 5 across.
  const auto side = [&](size_t k, double sign) {
    return points[k].offset + sign * normals[k] * points[k].pressure * path.baseStrokeWidth;
  };
  outline.moveTo(side(0, 1));
  for (size_t k = 1; k < points.size(); ++k) outline.lineTo(side(k, 1));
  // Walks back along the other side. k is unsigned, so it is tested before the decrement; a
  // condition of k >= 0 would never end.
  for (size_t k = points.size(); k-- > 0;) outline.lineTo(side(k, -1));
  outline.closeSubpath();
  return outline;
}

void DrawingPainter::_drawStroke(QPainter& canvas, const DrawingPath& path) const {
  QColor colour = QColor::fromRgba(path.color);
  // The stroke's opacity replaces whatever alpha its colour carries.
  colour.setAlpha(path.opacity);
  canvas.fillPath(strokeOutline(path), colour);
}

// Compares ids because the selection holds copies, whose pointers differ from those in _strokes.
bool DrawingPainter::_isSelected(const DrawingPath& path) const {
  return std::any_of(_selectedStrokes.begin(), _selectedStrokes.end(),
                     [&](const auto& selected) { return selected->id == path.id; });
}

void DrawingPainter::paint(QPainter& canvas, QSizeF) const {
  for (const auto& stroke : _strokes)
    if (!_isSelected(*stroke)) _drawStroke(canvas, *stroke);
  // The bounds are needed as well as the strokes: their centre is the pivot of the turn.
  const bool showsSelection = !_selectedStrokes.empty() && _selectionBounds;
  if (showsSelection) _drawSelectedStrokes(canvas);
  if (_lassoPoints.size() >= 2) _drawLasso(canvas);
  // The box turns by _selectionRotation, whereas the selected strokes turn by _pendingRotation
  // only.
  if (showsSelection) _drawSelectionHandles(canvas, *_selectionBounds, _selectionRotation);
  if (_eraserPosition) _drawEraser(canvas);
}

void DrawingPainter::_drawSelectedStrokes(QPainter& canvas) const {
  canvas.save();
  turnAbout(canvas, _selectionBounds->center(), _pendingRotation);
  for (const auto& stroke : _selectedStrokes) _drawStroke(canvas, *stroke);
  canvas.restore();
}

void DrawingPainter::_drawLasso(QPainter& canvas) const {
  QColor colour = kBlue;
  colour.setAlphaF(0.3);
  canvas.setPen(QPen(colour, 2));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPolyline(_lassoPoints.data(), int(_lassoPoints.size()));
}

void DrawingPainter::_drawSelectionHandles(QPainter& canvas, const QRectF& box, double rotation) const {
  canvas.save();
  turnAbout(canvas, box.center(), rotation);
  canvas.setPen(bluePen(1));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(box);
  const double size = DrawingPageState::handleSize;
  canvas.setBrush(Qt::white);
  for (QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
    canvas.drawRect(QRectF(corner - QPointF(size / 2, size / 2), QSizeF(size, size)));
  const QPointF topMiddle(box.center().x(), box.top());
  // y grows downwards, so subtracting puts the handle above the box. The canvas is already turned,
  // so the handle follows the box.
  const QPointF handle = topMiddle - QPointF(0, DrawingPageState::rotateHandleDistance);
  canvas.drawLine(topMiddle, handle);
  _drawRotateHandle(canvas, handle);
  canvas.restore();
}

void DrawingPainter::_drawRotateHandle(QPainter& canvas, QPointF centre) const {
  const auto icon = IconImageCache::getIcon(MaterialIcon::rotateRight, kRotateIconPixels, kRotateIconColor);
  // Without an icon a white disc with a blue rim marks the same spot at the same size.
  if (!icon) {
    canvas.setPen(bluePen(1));
    canvas.setBrush(Qt::white);
    canvas.drawEllipse(centre, kRotateHandleRadius, kRotateHandleRadius);
    return;
  }
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(kYellow);
  canvas.drawEllipse(centre, kRotateHandleRadius, kRotateHandleRadius);
  const QPointF corner(kRotateHandleRadius, kRotateHandleRadius);
  canvas.drawImage(QRectF(centre - corner, centre + corner), *icon);
}

void DrawingPainter::_drawEraser(QPainter& canvas) const {
  QColor fill = kRed;
  fill.setAlpha(40);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(fill);
  canvas.drawEllipse(*_eraserPosition, _eraserRadius, _eraserRadius);
  canvas.setPen(QPen(kGrey, 0.5));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawEllipse(*_eraserPosition, _eraserRadius, _eraserRadius);
}

}  // namespace draw_demo
