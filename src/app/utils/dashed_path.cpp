#include "utils/dashed_path.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Curves are flattened this much finer than the path's own units, so that
// dashes follow them closely at any zoom the callers use.
constexpr double kFlattening = 16;

// One contour as a polyline with the distance along it at each vertex.
class ContourMeasure {
 public:
  explicit ContourMeasure(const QPolygonF& polygon) : _points(polygon) {
    _distances.reserve(polygon.size());
    double total = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
      if (i > 0) total += std::hypot(polygon[i].x() - polygon[i - 1].x(), polygon[i].y() - polygon[i - 1].y());
      _distances.push_back(total);
    }
  }

  double length() const { return _distances.empty() ? 0 : _distances.back(); }

  void addPiece(double from, double to, QPainterPath& out) const {
    std::size_t i = 1;
    while (i + 1 < _distances.size() && _distances[i] < from) ++i;
    out.moveTo(pointAt(from, i));
    for (; i < _distances.size() && _distances[i] < to; ++i) out.lineTo(_points[qsizetype(i)]);
    out.lineTo(pointAt(to, std::min(i, _distances.size() - 1)));
  }

 private:
  // The point at a distance that lies on the segment ending at vertex i.
  QPointF pointAt(double distance, std::size_t i) const {
    const double start = _distances[i - 1];
    const double span = _distances[i] - start;
    const double t = span > 0 ? (distance - start) / span : 0;
    return _points[qsizetype(i - 1)] + (_points[qsizetype(i)] - _points[qsizetype(i - 1)]) * t;
  }

  QPolygonF _points;
  std::vector<double> _distances;
};

}  // namespace

QPainterPath createDashedPath(const QPainterPath& path, double dashLength, double gapLength) {
  if (dashLength <= 0) return path;
  QPainterPath dashed;
  const QTransform up = QTransform::fromScale(kFlattening, kFlattening);
  const QTransform down = QTransform::fromScale(1 / kFlattening, 1 / kFlattening);
  for (const QPolygonF& polygon : path.toSubpathPolygons(up)) {
    if (polygon.size() < 2) continue;
    const ContourMeasure contour(down.map(polygon));
    const double length = contour.length();
    for (double d = 0; d < length; d += dashLength + std::max(gapLength, 0.0)) {
      contour.addPiece(d, std::min(d + dashLength, length), dashed);
    }
  }
  return dashed;
}
