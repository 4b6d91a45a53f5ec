/*
 * Smooths strokes in two steps, a weighted average and a curve through the averages, and keeps the
 * results as shared lists in one cache for the whole program. smooth builds on controlPoint and
 * appendSegment; smoothPathPoints puts the cache in front of it, and shareSmoothedPoints files a
 * source's result under the key of its copy.
 */
#include "utils/stroke_smoothing.h"

#include "folira/drawpath/lru_cache.h"
#include "folira/drawpath/number_text.h"

#include <QString>

namespace {

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only bend the way between. Values 0, 0, 8, 0 give
// 4.5 at t = 0.5.
StrokePoint catmullRom(const StrokePoint& p0, const StrokePoint& p1, const StrokePoint& p2, const StrokePoint& p3,
                       double t) {
  const auto at = [t](double a, double b, double c, double d) {
    return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
  };
  return {at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y),
          at(p0.pressure, p1.pressure, p2.pressure, p3.pressure)};
}

// Enough for the strokes of the pages on screen and around them.
constexpr std::size_t smoothedStrokesKept = 10000;

LruCache<QString, DrawPath::Points>& smoothedCache() {
  static LruCache<QString, DrawPath::Points> cache(smoothedStrokesKept);
  return cache;
}

// Also guards the callers: when it holds, the point list is not null and may be dereferenced.
bool isSmoothed(const DrawPath& stroke) {
  const DrawPath::Points& own = stroke.pointList();
  return stroke.strokeAlgorithmVersion <= 0 && own && own->size() > 2;
}

// Made for every stroke of every frame: written into one string, not
// formatted.
QString smoothedKey(const DrawPath& stroke) {
  QString key;
  key.reserve(stroke.id.size() + 40);
  key += stroke.id;
  key += u'_';
  appendIntegerText(key, stroke.strokeAlgorithmVersion);
  key += u'_';
  appendIntegerText(key, stroke.lastUpdateTime.toMSecsSinceEpoch());
  key += u'_';
  // The count gives a list that has grown a new key even if the update time stayed. Points changed
  // with the same count need a new update time, or the old smoothed list is found.
  appendIntegerText(key, qint64(stroke.pointList()->size()));
  return key;
}

}  // namespace

// Needs at least one point, since the ends are returned as they are.
StrokePoint StrokeSmoothing::controlPoint(const std::vector<StrokePoint>& points, std::size_t i) {
  if (i < 1) return points.front();
  if (i + 1 >= points.size()) return points.back();
  const StrokePoint& a = points[i - 1];
  const StrokePoint& b = points[i];
  const StrokePoint& c = points[i + 1];
  // The middle of 0, 4, 0 becomes (0 + 8 + 0) / 4 = 2.
  return {(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.pressure + 2 * b.pressure + c.pressure) / 4};
}

// Needs i + 1 to be a valid index. At either end the missing outer neighbour is replaced by the
// end point itself.
void StrokeSmoothing::appendSegment(const std::vector<StrokePoint>& control, std::size_t i,
                                    std::vector<StrokePoint>& out) {
  const StrokePoint& p0 = control[i == 0 ? 0 : i - 1];
  const StrokePoint& p1 = control[i];
  const StrokePoint& p2 = control[i + 1];
  const StrokePoint& p3 = i + 2 < control.size() ? control[i + 2] : p2;
  // The segment's start is left out, as it is the end of the one before; smooth therefore begins
  // the curve with the first control point. Five points give 1 + 4 * 2 = 9.
  out.push_back(catmullRom(p0, p1, p2, p3, 0.5));
  out.push_back(catmullRom(p0, p1, p2, p3, 1));
}

std::vector<StrokePoint> StrokeSmoothing::smooth(const std::vector<StrokePoint>& points) {
  if (points.size() <= 2) return points;
  std::vector<StrokePoint> control;
  control.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) control.push_back(controlPoint(points, i));
  std::vector<StrokePoint> curve{control.front()};
  curve.reserve(2 * control.size() - 1);
  for (std::size_t i = 0; i + 1 < control.size(); ++i) appendSegment(control, i, curve);
  return curve;
}

DrawPath::Points StrokeSmoothing::smoothPathPoints(const DrawPath& stroke) {
  if (!isSmoothed(stroke)) return stroke.pointList();
  const QString key = smoothedKey(stroke);
  if (auto cached = smoothedCache().get(key)) return *cached;
  DrawPath::Points smoothed = StrokePointList::make(smooth(stroke.pointList()->points()));
  smoothedCache().set(key, smoothed);
  return smoothed;
}

void StrokeSmoothing::shareSmoothedPoints(const DrawPath& source, const DrawPath& copy) {
  // Contents are compared only when the lists differ, so a copy sharing its source's list costs no
  // pass. Past this check the copy has a list too, which smoothedKey needs.
  if (!isSmoothed(source) || copy.strokeAlgorithmVersion != source.strokeAlgorithmVersion ||
      (copy.pointList() != source.pointList() && (!copy.pointList() || copy.pointList()->points() != source.pointList()->points())))
    return;
  // Smooths the source first if it is not cached, which leaves both keys with one shared list.
  smoothedCache().set(smoothedKey(copy), smoothPathPoints(source));
}
