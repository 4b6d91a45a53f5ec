/*
 * Turns the points of a stroke into overlapping convex polygons that together cover its outline.
 * Points are scaled into the working space and filtered; the filtered samples become the controls
 * of a spline, which is split until it is smooth enough, and the pen tips at neighbouring samples
 * are joined by their hull. The state of a stroke is kept per geometry key, so that a growing
 * stroke costs little more than its new points. A build leaves its result in _lastPolygons, to be
 * read before another build replaces it; finishedTips touches neither that nor the caches.
 */
#include "folira/drawpath/fountain_stroke_geometry.h"

#include "folira/drawpath/fountain_completed_paths.h"
#include "folira/drawpath/fountain_filter.h"
#include "folira/drawpath/lru_cache.h"
#include "folira/drawpath/number_text.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <span>
#include <stdexcept>

namespace {

namespace ch = fountain_channel;

constexpr double kPi = std::numbers::pi;
constexpr std::size_t kCacheCapacity = 128;
// Ends the recursion of split where the error stays too large; at depth 20 a step spans 1/1048576
// of a segment.
constexpr int kMaxSplitDepth = 20;

// The filtered samples followed by the tail samples, read as one list.
class ControlView {
 public:
  // Keeps references, so both vectors have to outlive the view.
  ControlView(const std::vector<FountainSample>& filtered, const std::vector<FountainSample>& tail)
      : _filtered(filtered), _tail(tail) {}
  std::size_t size() const { return _filtered.size() + _tail.size(); }
  const FountainSample& operator[](std::size_t i) const {
    return i < _filtered.size() ? _filtered[i] : _tail[i - _filtered.size()];
  }

 private:
  const std::vector<FountainSample>& _filtered;
  const std::vector<FountainSample>& _tail;
};

// The incremental build state of one stroke under one geometry key.
struct StrokeCache {
  explicit StrokeCache(double calmness, std::uint64_t firstSerial) : filter(calmness), firstSerial(firstSerial) {}

  FountainFilter filter;
  // Serial of the point list this state was started from; cacheFor does not reuse the state for a
  // list with another one.
  std::uint64_t firstSerial;
  std::vector<FountainSample> filtered;
  // The point processed last, kept by value so that cacheFor notices when the list holds another
  // one in its place.
  StrokePoint lastPoint;
  // Points pushed through the filter, equal to the size of filtered. In build the last real point
  // is held back, as it belongs to the tentative end.
  std::size_t processedCount = 0;
  // Counts segments between controls, unlike the method of the same name in FountainPolygonList,
  // which counts polygons: one segment can give several.
  std::size_t committedCount = 0;
  // Unwrapped direction at the last processed point. It can leave the range of ±π when a stroke
  // keeps turning the same way.
  double angle = 0.0;
  // Shared with _lastPolygons after a build, and changed in place by the next build that continues
  // this state.
  std::shared_ptr<FountainPolygonList> polygons = std::make_shared<FountainPolygonList>();
  QString lastSignature;
};

LruCache<QString, std::shared_ptr<StrokeCache>>& strokeCaches() {
  static LruCache<QString, std::shared_ptr<StrokeCache>> caches(kCacheCapacity);
  return caches;
}

// Corners of a unit circle, counter-clockwise from (1, 0). Counts other than 4, 8, 16 and 32 make
// at throw.
const std::vector<FountainPoint>& tipTemplate(int vertexCount) {
  static const std::map<int, std::vector<FountainPoint>> templates = [] {
    std::map<int, std::vector<FountainPoint>> all;
    for (int n : {4, 8, 16, 32}) {
      auto& points = all[n];
      for (int j = 0; j < n; ++j) points.push_back({std::cos(2 * kPi * j / n), std::sin(2 * kPi * j / n)});
    }
    return all;
  }();
  return templates.at(vertexCount);
}

// The radius is half the width scaled by pressure: pressure 0.5, width 4 and factor 2 give 2. The
// angle is left at 0 for the callers to set; with length 1 and offset 0 the tip is round, so the
// angle hardly matters there.
FountainSample sampleOf(const StrokePoint& point, double factor, double width) {
  return {point.x * factor, point.y * factor, point.pressure * width * factor / 2, 0.0, 1.0, 0.0};
}

// Shifts the angle by whole turns into the half-open range from reference - π to reference + π.
// With reference 3.0, an angle of -3.0 becomes about 3.28, a step of 0.28 instead of 6.
double unwrap(double angle, double reference) {
  while (angle >= reference + kPi) angle -= 2 * kPi;
  while (angle < reference - kPi) angle += 2 * kPi;
  return angle;
}

double directionBetween(const StrokePoint& from, const StrokePoint& to) {
  return std::atan2(to.y - from.y, to.x - from.x);
}

QString channelList(const FountainSample& sample) {
  QStringList parts;
  for (double value : sample) parts << numberText(value);
  return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

std::vector<FountainPoint> tip(const FountainSample& s) {
  // A value that is not finite would spread into the hulls and the integer grid of the meshes, so
  // the build stops here with the channels in the message.
  if (!std::all_of(s.begin(), s.end(), [](double v) { return std::isfinite(v); })) {
    throw std::runtime_error((QStringLiteral("新钢笔滤波产生无效笔尖：") + channelList(s)).toStdString());
  }
  const double r = s[ch::radius];
  const double theta = s[ch::angle];
  const double length = s[ch::length];
  const double offset = s[ch::offset];
  const double size = r * std::max(length, 1.0) * 8;
  // Larger tips get more corners: radius 0.2 at length 1 gives size 1.6 and 4 corners, radius 1
  // gives 8 and 16 corners. A length below 1 does not lower the count, as the tip is still as wide
  // across.
  const int n = size < 2 ? 4 : size < 6 ? 8 : size < 18 ? 16 : 32;
  const double cosTheta = std::cos(theta);
  const double sinTheta = std::sin(theta);
  std::vector<FountainPoint> points;
  points.reserve(n);
  for (const FountainPoint& t : tipTemplate(n)) {
    // The unit circle is stretched and shifted along the motion first, then turned by theta and
    // moved to the sample's position.
    const double along = r * length * t.x + offset;
    points.push_back(
        {s[ch::x] + along * cosTheta - r * t.y * sinTheta, s[ch::y] + along * sinTheta + r * t.y * cosTheta});
  }
  return points;
}

// Cross product of ab and ap: positive when p lies to the left of the line from a to b with y
// pointing up, zero when the three are in line.
double turn(const FountainPoint& a, const FountainPoint& b, const FountainPoint& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Convex hull by monotone chains over the points sorted by x, then y. One pass forward and one
// backward each keep left turns, and points in line with their neighbours are dropped too. Two
// distinct points give a polygon of two points; one distinct point gives an empty polygon.
std::vector<FountainPoint> hull(std::vector<FountainPoint> points) {
  std::sort(points.begin(), points.end(),
            [](const FountainPoint& a, const FountainPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  auto chain = [](auto first, auto last) {
    std::vector<FountainPoint> out;
    for (auto it = first; it != last; ++it) {
      while (out.size() >= 2 && turn(out[out.size() - 2], out.back(), *it) <= 0) out.pop_back();
      out.push_back(*it);
    }
    // The last point of a chain is the first of the other, so it is left out here. This needs at
    // least one point, hence the check for an empty list before the first call.
    out.pop_back();
    return out;
  };
  if (points.empty()) return {};
  std::vector<FountainPoint> result = chain(points.begin(), points.end());
  const std::vector<FountainPoint> upper = chain(points.rbegin(), points.rend());
  result.insert(result.end(), upper.begin(), upper.end());
  return result;
}

// Snaps a polygon to a grid fine enough for 32-bit integer clipping of its
// own extent, which keeps the later union exact.
FountainPolygonPtr snap(const std::vector<FountainPoint>& polygon) {
  auto snapped = std::make_shared<FountainPolygon>();
  if (polygon.empty()) return snapped;
  double minX = polygon[0].x, maxX = polygon[0].x, minY = polygon[0].y, maxY = polygon[0].y;
  for (const FountainPoint& p : polygon) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Maps the larger extent to about 2^31 steps, counted from an origin half of that above the
  // minimum, so that offsets fit signed 32-bit values. A polygon 2 units wide gets steps of about
  // 1e-9. The tiny addend keeps the division defined when the extent is zero.
  const double s = std::min(2.1474836e9 / (maxX - minX + 1e-16), 2.1474836e9 / (maxY - minY + 1e-16));
  const double ox = minX + 1.0737418e9 / s;
  const double oy = minY + 1.0737418e9 / s;
  snapped->reserve(polygon.size());
  for (const FountainPoint& p : polygon) {
    snapped->push_back({ox + std::trunc((p.x - ox) * s) / s, oy + std::trunc((p.y - oy) * s) / s});
  }
  return snapped;
}

std::vector<FountainPoint> joined(const std::vector<FountainPoint>& a, const std::vector<FountainPoint>& b) {
  std::vector<FountainPoint> both = a;
  both.insert(both.end(), b.begin(), b.end());
  return both;
}

// Four neighbouring controls of the spline, held by reference: the vectors behind them must not
// grow while a segment is split.
struct Piece {
  const FountainSample& p0;
  const FountainSample& p1;
  const FountainSample& p2;
  const FountainSample& p3;
};

// Tests whether the curve's middle sample m is too far from the straight step between a and b. Its
// distance from the chord may be 0.0375, squared here as 0.00140625: for a chord from (0, 0) to
// (2, 0), m at (1, 0.05) gives 0.0025 and asks for a split. The other limits catch a middle that
// lies on the chord but off its centre, and a radius that does not change evenly. Angle, length
// and offset are not compared.
bool tooCoarse(const FountainSample& a, const FountainSample& b, const FountainSample& m) {
  const double ex = b[ch::x] - a[ch::x];
  const double ey = b[ch::y] - a[ch::y];
  const double length2 = ex * ex + ey * ey;
  const double mx = m[ch::x] - a[ch::x];
  const double my = m[ch::y] - a[ch::y];
  // When a and b coincide the chord has no direction, and the distance is measured from a.
  const double u = length2 == 0 ? 0.0 : std::clamp((mx * ex + my * ey) / length2, 0.0, 1.0);
  const double dx = mx - u * ex;
  const double dy = my - u * ey;
  return dx * dx + dy * dy > 0.00140625 || std::abs(m[ch::x] - (a[ch::x] + b[ch::x]) / 2) > 0.375 ||
         std::abs(m[ch::y] - (a[ch::y] + b[ch::y]) / 2) > 0.375 ||
         std::abs(m[ch::radius] - (a[ch::radius] + b[ch::radius]) / 2) > 0.0375;
}

// Halves the interval until its middle is close enough and then appends the end b alone. The first
// half goes before the second, so samples come out in order of t; the caller puts in the start of
// the segment.
void split(const Piece& piece, double t0, double t1, const FountainSample& a, const FountainSample& b, int depth,
           std::vector<FountainSample>& out) {
  const double tm = (t0 + t1) / 2;
  const FountainSample m = FountainStrokeGeometry::interpolate(piece.p0, piece.p1, piece.p2, piece.p3, tm);
  const bool coarse = tooCoarse(a, b, m);
  if (coarse && depth < kMaxSplitDepth) {
    split(piece, t0, tm, a, m, depth + 1, out);
    split(piece, tm, t1, m, b, depth + 1, out);
    return;
  }
  if (coarse) qDebug().noquote() << QStringLiteral("[FountainGeometry] 自适应细分达到20层，误差尚未达标");
  out.push_back(b);
}

// The samples of segment i, from control i to control i + 1, close enough
// together for the hulls of their tips to follow the curve.
std::vector<FountainSample> segmentSamples(const ControlView& v, std::size_t i) {
  const std::size_t n = v.size();
  // The spline needs a neighbour on each side; at the ends of the stroke the end control stands in
  // for the missing one. The caller ensures that i + 1 is a valid index.
  const Piece piece{v[i == 0 ? 0 : i - 1], v[i], v[i + 1], v[std::min(i + 2, n - 1)]};
  std::vector<FountainSample> samples{piece.p1};
  split(piece, 0, 1, piece.p1, piece.p2, 0, samples);
  return samples;
}

// Neighbouring polygons share a tip, so the outline has no gaps where samples or segments meet.
void appendSegment(FountainPolygonList& list, const ControlView& v, std::size_t i) {
  const std::vector<FountainSample> samples = segmentSamples(v, i);
  std::vector<FountainPoint> previousTip = tip(samples[0]);
  for (std::size_t k = 1; k < samples.size(); ++k) {
    std::vector<FountainPoint> nextTip = tip(samples[k]);
    list.polygons.push_back(snap(hull(joined(previousTip, nextTip))));
    previousTip = std::move(nextTip);
  }
}

// Tells whether a build would repeat the previous one of the same state. The point is the last of
// the whole list, which may lie beyond the real ones.
QString signatureOf(std::size_t realCount, bool preview, const StrokePoint& last) {
  return QString::number(realCount) + u':' + (preview ? QStringLiteral("true") : QStringLiteral("false")) + u':' +
         numberText(last.x) + u':' + numberText(last.y) + u':' + numberText(last.pressure);
}

std::shared_ptr<StrokeCache> cacheFor(const QString& key, const StrokePointList& points, std::size_t realCount,
                                      double calmness) {
  if (auto cached = strokeCaches().get(key)) {
    const StrokeCache& c = **cached;
    // The filter cannot take points back, so a state that went further than this build may go is
    // not reused: with 9 processed points and realCount 9, 9 <= 8 fails and a fresh state starts.
    // realCount has to be at least 1, as the subtraction is unsigned. The fresh state is not
    // stored here; build does that once its outline is made.
    if (c.processedCount <= realCount - 1 && c.firstSerial == points.serial() &&
        (c.processedCount == 0 || c.lastPoint == points[c.processedCount - 1])) {
      return *cached;
    }
  }
  return std::make_shared<StrokeCache>(calmness, points.serial());
}

// Pushes every point but the last through the filter; the direction of
// motion is unwrapped so that the filter never averages across ±π.
void processPoints(StrokeCache& cache, std::span<const StrokePoint> points, std::size_t realCount, double factor,
                   double width) {
  while (cache.processedCount < realCount - 1) {
    const std::size_t h = cache.processedCount;
    FountainSample sample = sampleOf(points[h], factor, width);
    // The first point has no predecessor and keeps the angle 0.
    if (h > 0) cache.angle = unwrap(directionBetween(points[h - 1], points[h]), cache.angle);
    sample[ch::angle] = cache.angle;
    cache.filtered.push_back(cache.filter.push(sample));
    ++cache.processedCount;
    cache.lastPoint = points[h];
  }
}

// The samples after the filtered ones: the filter's tail toward the last
// real point, or that point alone when the filter gives nothing.
std::vector<FountainSample> endSamplesOf(const StrokeCache& cache, std::span<const StrokePoint> points,
                                         std::size_t realCount, double factor, double width, bool preview) {
  FountainSample last = sampleOf(points[realCount - 1], factor, width);
  // The unwrapped angle is not written back to the cache, because this point is processed again
  // once another real point follows it.
  last[ch::angle] =
      realCount < 2 ? cache.angle : unwrap(directionBetween(points[realCount - 2], points[realCount - 1]), cache.angle);
  std::vector<FountainSample> end = cache.filter.finish(last, preview);
  // A single point with 15 taps gets no tail, as nothing was pushed before. Adding the point here
  // means there is at least one control, which the callers rely on when they read the first or
  // last one.
  if (cache.filtered.empty() && end.empty()) end.push_back(sampleOf(points[0], factor, width));
  return end;
}

// Replaces the tentative end of the cache's outline by the polygons of the
// points processed since, committing those that later points can no longer
// change.
void appendOutline(StrokeCache& cache, std::span<const StrokePoint> points, std::size_t realCount, double factor,
                   double width, bool preview) {
  const std::vector<FountainSample> end = endSamplesOf(cache, points, realCount, factor, width, preview);
  const ControlView controls(cache.filtered, end);
  const std::size_t controlCount = controls.size();

  FountainPolygonList& list = *cache.polygons;
  // The previous build's tentative end is replaced, never kept behind newly
  // committed polygons.
  list.polygons.resize(list.committedCount());
  // Cleared after the resize, since committedCount subtracts it.
  list.tentativeCount = 0;
  // Segment i reads the controls i - 1 to i + 2, so it is final once control i + 2 is a filtered
  // sample. With 5 filtered samples, segments 0, 1 and 2 are final, as segment 2 reads control 4;
  // later segments still depend on the tail.
  const std::size_t committable = cache.filtered.size() > 2 ? cache.filtered.size() - 2 : 0;
  for (; cache.committedCount < committable; ++cache.committedCount) {
    appendSegment(list, controls, cache.committedCount);
  }
  const std::size_t committedLength = list.polygons.size();
  for (std::size_t i = cache.committedCount; i + 1 < controlCount; ++i) appendSegment(list, controls, i);
  // One control has no segment, so a dot is drawn as the tip itself.
  if (controlCount == 1) list.polygons.push_back(snap(tip(controls[0])));
  // Points beyond the real ones do not enter the filter; one straight piece leads from the end of
  // the curve to the last of them.
  if (realCount < points.size()) {
    list.polygons.push_back(
        snap(hull(joined(tip(controls[controlCount - 1]), tip(sampleOf(points.back(), factor, width))))));
  }
  list.tentativeCount = list.polygons.size() - committedLength;
}

// The end of a geometry key after the stroke key. A page's strokes mostly
// share their width, scale and calmness, and a page asks for the keys of
// each of them: the text of the last numbers is kept, matched bit for bit
// (a negative zero has a text of its own).
const QString& geometryKeySuffix(double width, double scale, double calmness) {
  struct Kept {
    std::array<std::uint64_t, 3> bits{};
    QString text;
  };
  // One copy per thread, so no lock is needed; the returned reference holds until the next call on
  // the same thread.
  thread_local Kept kept;
  const std::array<std::uint64_t, 3> bits{std::bit_cast<std::uint64_t>(width), std::bit_cast<std::uint64_t>(scale),
                                          std::bit_cast<std::uint64_t>(calmness)};
  // The bits start as zeros and would match three zero numbers, so the empty text marks that
  // nothing is kept yet.
  if (kept.text.isEmpty() || kept.bits != bits) {
    kept = {bits, u':' + numberText(width) + u':' + numberText(scale) + u':' + numberText(calmness)};
  }
  return kept.text;
}

}  // namespace

// Starts as an empty list, so that lastPolygons can be read before the first build.
std::shared_ptr<const FountainPolygonList> FountainStrokeGeometry::_lastPolygons =
    std::make_shared<FountainPolygonList>();

FountainCompletedPaths& FountainStrokeGeometry::_completed() {
  static FountainCompletedPaths completed;
  return completed;
}

std::size_t FountainStrokeGeometry::_realCount(const StrokePointList& points, std::optional<int> realPointCount) {
  // Without a count each point is real. A given count is held within the list: -3 becomes 0, and
  // 12 for a list of 10 becomes 10.
  if (!realPointCount) return points.size();
  return std::min(static_cast<std::size_t>(std::max(*realPointCount, 0)), points.size());
}

std::shared_ptr<const FountainPolygonList> FountainStrokeGeometry::lastPolygons() { return _lastPolygons; }

QString FountainStrokeGeometry::geometryKey(const QString& strokeKey, double width, double scale, double calmness) {
  return strokeKey + geometryKeySuffix(width, scale, calmness);
}

QString FountainStrokeGeometry::verticesKey(const QString& geometryKey, bool opaque) {
  return geometryKey + (opaque ? QStringLiteral(":true") : QStringLiteral(":false"));
}

// Catmull-Rom spline through p1 at t = 0 and p2 at t = 1, with p0 and p3 shaping the slopes. It
// treats the angle like the other channels, which works because angles were unwrapped before
// filtering.
FountainSample FountainStrokeGeometry::interpolate(const FountainSample& p0, const FountainSample& p1,
                                                   const FountainSample& p2, const FountainSample& p3, double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  FountainSample out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k] = 0.5 * (2 * p1[k] + (p2[k] - p0[k]) * t + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2 +
                    (3 * p1[k] - p0[k] - 3 * p2[k] + p3[k]) * t3);
  }
  return out;
}

void FountainStrokeGeometry::build(const QString& strokeKey, const StrokePointList& points, double calmness,
                                   double width, double scale, const BuildOptions& options) {
  const std::size_t realCount = _realCount(points, options.realPointCount);
  // Nothing is built here, and _lastPolygons keeps the result of the previous build.
  if (realCount == 0 || points.empty()) return;
  const QString key = geometryKey(strokeKey, width, scale, calmness);
  if (!options.preview) {
    if (auto completed = _completed().takeMatching(key, points, realCount)) {
      _lastPolygons = std::move(completed);
      return;
    }
  }
  std::shared_ptr<StrokeCache> cache = cacheFor(key, points, realCount, calmness);
  const double factor = _intoWorkingSpace(scale);
  processPoints(*cache, points.points(), realCount, factor, width);

  const QString signature = signatureOf(realCount, options.preview, points.back());
  // With the same signature the outline still fits, so it is handed out again without replacing
  // its end.
  if (signature == cache->lastSignature) {
    _lastPolygons = cache->polygons;
    return;
  }

  appendOutline(*cache, points.points(), realCount, factor, width, options.preview);

  strokeCaches().set(key, cache);
  cache->lastSignature = signature;
  _lastPolygons = cache->polygons;

  // An outline counts as completed when it was no preview and each point was real; a later build
  // with the same key can then take it from the store before any filtering.
  if (options.cacheCompleted && !options.preview && realCount == points.size()) {
    _completed().store(key, *cache->polygons, points);
  }
}

std::vector<FountainPolygon> FountainStrokeGeometry::finishedTips(std::span<const StrokePoint> points,
                                                                  double calmness, double width, double scale) {
  if (points.empty()) return {};
  // A state of its own, used for this call alone; the serial 0 is not compared with anything, as
  // cacheFor is not involved.
  StrokeCache cache(calmness, 0);
  const double factor = _intoWorkingSpace(scale);
  processPoints(cache, points, points.size(), factor, width);
  const std::vector<FountainSample> end = endSamplesOf(cache, points, points.size(), factor, width, false);
  const ControlView controls(cache.filtered, end);
  std::vector<FountainPolygon> tips{tip(controls[0])};
  for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
    const std::vector<FountainSample> samples = segmentSamples(controls, i);
    // Starts at 1 because the first sample of a segment is the last of the one before. The hull of
    // two neighbouring tips in the result is one piece of the outline, before snapping.
    for (std::size_t k = 1; k < samples.size(); ++k) tips.push_back(tip(samples[k]));
  }
  return tips;
}

std::vector<std::vector<QPointF>> FountainStrokeGeometry::exportPolygons(const QString& strokeKey,
                                                                         const StrokePointList& points, double calmness,
                                                                         double width, double scale) {
  // Needed before build, which would return early and leave the polygons of an earlier stroke to
  // be exported.
  if (points.empty()) return {};
  build(strokeKey, points, calmness, width, scale, {.cacheCompleted = false});
  // Undoes the scaling into the working space, so the polygons come back in the units of the
  // stroke's points.
  const double back = _outOfWorkingSpace(scale);
  std::vector<std::vector<QPointF>> polygons;
  polygons.reserve(_lastPolygons->polygons.size());
  for (const FountainPolygonPtr& polygon : _lastPolygons->polygons) {
    std::vector<QPointF>& out = polygons.emplace_back();
    out.reserve(polygon->size());
    for (const FountainPoint& p : *polygon) out.emplace_back(p.x * back, p.y * back);
  }
  return polygons;
}
