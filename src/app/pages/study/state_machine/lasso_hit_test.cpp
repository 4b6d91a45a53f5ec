#include "pages/study/state_machine/lasso_hit_test.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Enough bands that each holds a few edges of a hand-drawn loop, few enough
// that a lasso of long edges crossing the page stays small.
constexpr std::size_t kLassoMaxBands = 1024;

}  // namespace

LassoHitTest::LassoHitTest(const std::vector<QPointF>& vertices) : _empty(vertices.size() < 3) {
  _path.setFillRule(Qt::WindingFill);
  if (_empty) return;
  _path.moveTo(vertices.front());
  for (std::size_t i = 1; i < vertices.size(); ++i) _path.lineTo(vertices[i]);
  _path.closeSubpath();
  _bounds = QPolygonF(QList<QPointF>(vertices.begin(), vertices.end())).boundingRect();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    QPointF low = vertices[i];
    QPointF high = vertices[(i + 1) % vertices.size()];
    // Horizontal edges never change the winding along a scan line.
    if (qFuzzyCompare(low.y(), high.y())) continue;
    const int dir = high.y() < low.y() ? -1 : 1;
    if (dir < 0) std::swap(low, high);
    _edges.push_back({low.x(), low.y(), high.y(), (high.x() - low.x()) / (high.y() - low.y()), dir});
  }
  _indexEdgesByBand();
}

void LassoHitTest::_indexEdgesByBand() {
  const std::size_t bands = std::clamp<std::size_t>(_edges.size(), 1, kLassoMaxBands);
  _bandsPerUnit = double(bands) / _bounds.height();
  // A lasso of no height has no edges to find.
  if (!std::isfinite(_bandsPerUnit)) _bandsPerUnit = 0;
  // An edge goes into every band from its lower end's to its upper end's;
  // since _bandOf never decreases with y, a point on the edge's span finds
  // it in its own band.
  _bandStarts.assign(bands + 1, 0);
  const auto eachBandOfEachEdge = [this](auto visit) {
    for (std::size_t index = 0; index < _edges.size(); ++index)
      for (int band = _bandOf(_edges[index].y1); band <= _bandOf(_edges[index].y2); ++band)
        visit(std::size_t(band), int(index));
  };
  eachBandOfEachEdge([this](std::size_t band, int) { ++_bandStarts[band + 1]; });
  for (std::size_t band = 0; band < bands; ++band) _bandStarts[band + 1] += _bandStarts[band];
  _bandEdges.resize(std::size_t(_bandStarts.back()));
  std::vector<int> filled(_bandStarts.begin(), _bandStarts.end() - 1);
  eachBandOfEachEdge([&](std::size_t band, int index) { _bandEdges[std::size_t(filled[band]++)] = index; });
}

int LassoHitTest::_bandOf(double y) const {
  const int last = int(_bandStarts.size()) - 2;
  return std::clamp(int((y - _bounds.top()) * _bandsPerUnit), 0, last);
}

// The winding number of the lasso around the point: each edge whose span
// [y1, y2) holds the point's height and that crosses that height at or left
// of the point adds its direction.
int LassoHitTest::_windingAt(QPointF point) const {
  const int band = _bandOf(point.y());
  int winding = 0;
  for (int slot = _bandStarts[std::size_t(band)]; slot < _bandStarts[std::size_t(band) + 1]; ++slot) {
    const Edge& edge = _edges[std::size_t(_bandEdges[std::size_t(slot)])];
    if (point.y() >= edge.y1 && point.y() < edge.y2 && edge.x1 + edge.slope * (point.y() - edge.y1) <= point.x())
      winding += edge.dir;
  }
  return winding;
}

bool LassoHitTest::contains(QPointF point) const {
  if (_empty || point.x() < _bounds.left() || point.x() > _bounds.right() || point.y() < _bounds.top() ||
      point.y() > _bounds.bottom())
    return false;
  return _windingAt(point) != 0;
}

bool LassoHitTest::meetsStroke(const DrawPath& stroke, QPointF origin) const {
  const StrokePointList& points = *stroke.pointList();
  if (_empty || points.empty()) return false;
  // Strokes wholly outside the lasso's box are the common case on a full page.
  // A box that only touches it still counts: a stroke of one point, or a
  // straight one along a row or a column, spans a box of no area.
  const QRectF box = points.extent().box.translated(origin);
  if (box.left() > _bounds.right() || box.right() < _bounds.left() || box.top() > _bounds.bottom() ||
      box.bottom() < _bounds.top())
    return false;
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
