#include "pages/study/state_machine/lasso_hit_test.h"

#include <algorithm>
#include <cmath>

LassoHitTest::LassoHitTest(const std::vector<QPointF>& vertices) : _empty(vertices.size() < 3) {
  _path.setFillRule(Qt::WindingFill);
  if (_empty) return;
  _path.moveTo(vertices.front());
  for (std::size_t i = 1; i < vertices.size(); ++i) _path.lineTo(vertices[i]);
  _path.closeSubpath();
  _polygon = QPolygonF(QList<QPointF>(vertices.begin(), vertices.end()));
  _bounds = _polygon.boundingRect();
}

bool LassoHitTest::contains(QPointF point) const {
  if (_empty || point.x() < _bounds.left() || point.x() > _bounds.right() || point.y() < _bounds.top() ||
      point.y() > _bounds.bottom())
    return false;
  return _polygon.containsPoint(point, Qt::WindingFill);
}

bool LassoHitTest::meetsStroke(const DrawPath& stroke, QPointF origin) const {
  if (_empty) return false;
  const StrokePointList& points = *stroke.pointList();
  // Strokes wholly outside the lasso's box are the common case on a full page.
  if (!points.extent().box.translated(origin).intersects(_bounds.adjusted(-1, -1, 1, 1))) return false;
  return std::any_of(points.points().begin(), points.points().end(), [&](const StrokePoint& point) {
    return contains(origin + QPointF(point.x, point.y));
  });
}

bool LassoHitTest::meetsRect(const QRectF& rect, double angle) const {
  if (_empty) return false;
  for (const QPointF& corner : rotatedRectCorners(rect, angle))
    if (contains(corner)) return true;
  const auto inside = [&rect](QPointF p) {
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
  };
  const std::vector<QPointF> along = samples(_path, 0.1);
  return std::any_of(along.begin(), along.end(), inside);
}

bool LassoHitTest::meetsTape(const Corners& outline) const {
  if (_empty) return false;
  QPainterPath tape = closedPath(outline);
  tape.setFillRule(Qt::WindingFill);
  if (!tape.boundingRect().intersects(_bounds)) return false;
  for (const QPointF& corner : outline)
    if (contains(corner)) return true;
  std::vector<QPointF> lassoSamples = samples(_path, 0.05);
  // Twenty samples: the last fraction, 1.0, is the first point again.
  if (lassoSamples.size() > 20) lassoSamples.resize(20);
  for (const QPointF& point : lassoSamples)
    if (tape.contains(point)) return true;
  for (const QPointF& point : samples(tape, 0.1))
    if (contains(point)) return true;
  return false;
}

LassoHitTest::Corners LassoHitTest::rotatedRectCorners(const QRectF& rect, double angle) {
  const QPointF c = rect.center();
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);
  const auto turn = [&](QPointF p) {
    const QPointF d = p - c;
    return c + QPointF(d.x() * cosA - d.y() * sinA, d.x() * sinA + d.y() * cosA);
  };
  return {turn(rect.topLeft()), turn(rect.topRight()), turn(rect.bottomRight()), turn(rect.bottomLeft())};
}

LassoHitTest::Corners LassoHitTest::tapeCorners(QPointF start, QPointF end, double width) {
  const double half = width / 2;
  const QPointF along = end - start;
  const double length = std::hypot(along.x(), along.y());
  if (length == 0) {
    return {start + QPointF(-half, -half), start + QPointF(half, -half), start + QPointF(half, half),
            start + QPointF(-half, half)};
  }
  const QPointF normal(-along.y() / length * half, along.x() / length * half);
  return {start + normal, start - normal, end - normal, end + normal};
}

QPainterPath LassoHitTest::closedPath(const Corners& corners) {
  QPainterPath path;
  path.moveTo(corners[0]);
  for (std::size_t i = 1; i < corners.size(); ++i) path.lineTo(corners[i]);
  path.closeSubpath();
  return path;
}

std::vector<QPointF> LassoHitTest::samples(const QPainterPath& path, double step) {
  std::vector<QPointF> points;
  // Whole steps, so that rounding never drops the end of the path.
  const int count = int(std::lround(1.0 / step));
  for (int i = 0; i <= count; ++i) points.push_back(path.pointAtPercent(std::min(1.0, i * step)));
  return points;
}
