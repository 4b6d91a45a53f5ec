#include "folira/drawpath/stroke_geometry_generator.h"

#include "folira/drawpath/lru_cache.h"
#include "folira/drawpath/mesh_outline.h"
#include "folira/drawpath/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCapStep = kPi / 12;
// tan(kCapStep)
constexpr double kTanCapStep = 2 - std::numbers::sqrt3;
constexpr std::size_t kMergeFloats = 4000;
constexpr std::size_t kMeshFloats = 130000;
constexpr std::size_t kMeshIndices = 120000;
constexpr std::size_t kMeshVertices = 65000;
constexpr std::size_t kStableTail = 7;
constexpr std::size_t kFlushUnits = 8;

// One polygon of a stroke as triangles. The generators lay each piece into
// one they are given, whose memory serves the next.
struct Piece {
  std::vector<QPointF> vertices;
  std::vector<quint16> indices;

  void clear() {
    vertices.clear();
    indices.clear();
  }
};

}  // namespace

// Named, not anonymous: the finished geometry handed between threads holds
// these.
namespace segment_geometry {

// A run of triangles of one colour, ready to pack. Runs merged for a
// finished stroke also know their outline, so that packing them needs no
// geometry; kept as contours, the lighter form.
struct StrokeBuff {
  std::size_t vertexCount = 0;
  // Shared with the moved copies of the run, which add positionShift to
  // each pair as they pack it, the sum rounded to a float.
  std::shared_ptr<const std::vector<float>> positions;
  std::shared_ptr<const std::vector<quint16>> indices;
  quint32 color = 0;
  std::optional<OutlineContours> outline;
  std::optional<QPointF> positionShift;
};

using Runs = std::vector<StrokeBuff>;

}  // namespace segment_geometry

struct StrokeGeometryGenerator::Finished {
  segment_geometry::Runs runs;
};

namespace {

using segment_geometry::Runs;
using segment_geometry::StrokeBuff;
using FinishedPtr = StrokeGeometryGenerator::FinishedPtr;

struct LiveStrokeGeometryCache {
  std::vector<VertexMeshPtr> frozenMeshes;
  Runs pendingRuns;
  std::size_t processedUnits = 0;
  std::size_t unitsSinceFlush = 0;

  void reset() { *this = {}; }
};

// Identifies a batch by what the meshes depend on; the points are stood for
// by the version.
struct DrawPathInfoKey {
  struct Entry {
    QString id;
    qint64 version;
    double offsetX;
    double offsetY;
    quint32 color;
    double width;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit DrawPathInfoKey(const std::vector<DrawPathInfo>& strokes) {
    std::uint64_t h = strokes.size();
    entries.reserve(strokes.size());
    for (const DrawPathInfo& s : strokes) {
      const Entry& e =
          entries.emplace_back(Entry{s.id(), s.version(), s.offset().x(), s.offset().y(), s.color().rgba(), s.width()});
      h = h * 28629151u + qHash(e.id) * 923521u + static_cast<std::uint64_t>(e.version) * 29791u +
          qHash(std::pair(e.offsetX, e.offsetY)) * 961u + e.color * 31u + qHash(e.width);
    }
    _hash = h;
  }

  std::vector<Entry> entries;
  std::uint64_t _hash = 0;

  friend bool operator==(const DrawPathInfoKey& a, const DrawPathInfoKey& b) {
    return a._hash == b._hash && a.entries == b.entries;
  }
};

struct DrawPathInfoKeyHash {
  std::size_t operator()(const DrawPathInfoKey& key) const { return key._hash; }
};

LruCache<QString, FinishedPtr>& strokeCache() {
  static LruCache<QString, FinishedPtr> cache(10000);
  return cache;
}

LruCache<DrawPathInfoKey, VertexMeshList, DrawPathInfoKeyHash>& verticesCache() {
  static LruCache<DrawPathInfoKey, VertexMeshList, DrawPathInfoKeyHash> cache(4);
  return cache;
}

LruCache<QString, std::shared_ptr<LiveStrokeGeometryCache>>& liveStrokeCache() {
  static LruCache<QString, std::shared_ptr<LiveStrokeGeometryCache>> cache(16);
  return cache;
}

// Made for every stroke painted or moved, so written into one string.
void appendOffsetColourAndWidth(QString& key, const DrawPathInfo& s) {
  appendNumberText(key, s.offset().x());
  key += u',';
  appendNumberText(key, s.offset().y());
  key += u'_';
  appendIntegerText(key, s.color().rgba());
  key += u'_';
  appendNumberText(key, s.width());
}

QString _createPathKey(const DrawPathInfo& s) {
  QString key;
  key.reserve(s.id().size() + 80);
  key += s.id();
  key += u'_';
  appendIntegerText(key, s.version());
  key += u'_';
  appendOffsetColourAndWidth(key, s);
  return key;
}

QString _createLivePathKey(const DrawPathInfo& s) {
  QString key;
  key.reserve(s.id().size() + 72);
  key += s.id();
  key += u'_';
  appendOffsetColourAndWidth(key, s);
  return key;
}

// Point i of the stroke with the offset added, and the geometry around it.
class StrokeView {
 public:
  explicit StrokeView(const DrawPathInfo& stroke)
      : StrokeView(stroke.points()->points(), stroke.offset(), stroke.width(), stroke.color().rgba()) {}
  StrokeView(std::span<const StrokePoint> points, QPointF offset, double width, quint32 colour)
      : _points(points), _offset(offset), _width(width), _colour(colour) {}

  std::size_t size() const { return _points.size(); }
  QPointF at(std::size_t i) const { return QPointF(_points[i].x, _points[i].y) + _offset; }
  double radius(std::size_t i) const { return _points[i].pressure * _width * 0.5; }
  double width(std::size_t i) const { return _points[i].pressure * _width; }
  // From point i to the next, without the offset.
  QPointF step(std::size_t i) const { return {_points[i + 1].x - _points[i].x, _points[i + 1].y - _points[i].y}; }
  double direction(std::size_t i) const {
    const QPointF d = step(i);
    return std::atan2(d.y(), d.x());
  }
  quint32 color() const { return _colour; }

 private:
  std::span<const StrokePoint> _points;
  QPointF _offset;
  double _width;
  quint32 _colour;
};

// The arc of a round piece from the direction coming in to the one going
// out: a half turn for a cap, where either is missing, else the bend.
struct RoundArc {
  double start = 0;
  double sweep = kPi;
  double turning = 1;

  std::size_t steps() const { return static_cast<std::size_t>(std::ceil(std::abs(sweep) / kCapStep)); }
};

RoundArc roundArc(std::optional<double> incoming, std::optional<double> outgoing) {
  if (!incoming) return {*outgoing + kPi / 2, kPi, 1};
  if (!outgoing) return {*incoming + kPi / 2, kPi, -1};
  double d = *outgoing - *incoming;
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  return {d > 0 ? *incoming - kPi / 2 : *incoming + kPi / 2, std::abs(d), double((d > 0) - (d < 0))};
}

void _generateRoundCap(Piece& piece, const QPointF& centre, std::optional<double> incoming,
                       std::optional<double> outgoing, double r) {
  piece.clear();
  if (incoming == outgoing) return;
  const RoundArc arc = roundArc(incoming, outgoing);
  const std::size_t steps = arc.steps();
  piece.vertices.push_back(centre);
  // Each corner turned a step on from the one before rather than found from
  // its angle: the same within rounding, without two calls for each.
  const double cosStep = std::cos(kCapStep);
  const double sinStep = arc.turning * std::sin(kCapStep);
  QPointF radius(std::cos(arc.start), std::sin(arc.start));
  for (std::size_t j = 0; j <= steps; ++j) {
    piece.vertices.push_back(centre + r * radius);
    radius = {radius.x() * cosStep - radius.y() * sinStep, radius.x() * sinStep + radius.y() * cosStep};
  }
  for (std::size_t k = 0; k < steps; ++k) {
    piece.indices.insert(piece.indices.end(), {0, static_cast<quint16>(k + 1), static_cast<quint16>(k + 2)});
  }
}

// The corners of the quadrilateral from a to b, wa wide at a and wb at b,
// its sides along the unit normal u: both right of the way, then both left.
std::array<QPointF, 4> segmentCorners(const QPointF& a, const QPointF& b, double wa, double wb, const QPointF& u) {
  return {a - u * wa / 2, a + u * wa / 2, b - u * wb / 2, b + u * wb / 2};
}

void _generateLineSegment(Piece& piece, const QPointF& a, const QPointF& b, double wa, double wb) {
  const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
  const QPointF u(-std::sin(theta), std::cos(theta));
  piece.clear();
  // One at a time: inserting a list costs more than the four corners.
  for (const QPointF& corner : segmentCorners(a, b, wa, wb, u)) piece.vertices.push_back(corner);
  for (const quint16 index : {0, 1, 2, 1, 2, 3}) piece.indices.push_back(index);
}

// The normal of _generateLineSegment, straight from the difference of the
// points rather than through its angle: the same within rounding, for a
// fraction of the cost.
QPointF unitNormal(const QPointF& a, const QPointF& b) {
  const QPointF d = b - a;
  const double length = std::sqrt(QPointF::dotProduct(d, d));
  if (!(length > 0)) return {0, 1};
  return {-d.y() / length, d.x() / length};
}

void _generateFullCircle(Piece& piece, const QPointF& centre, double r) {
  piece.clear();
  piece.vertices.push_back(centre);
  for (int i = 0; i <= 24; ++i) {
    const double angle = i * 2 * kPi / 24;
    piece.vertices.push_back(centre + r * QPointF(std::cos(angle), std::sin(angle)));
  }
  for (quint16 i = 0; i < 24; ++i) piece.indices.insert(piece.indices.end(), {0, quint16(i + 1), quint16(i + 2)});
}

std::vector<float> _offsetsToFloat32List(const std::vector<QPointF>& points) {
  std::vector<float> floats;
  floats.reserve(points.size() * 2);
  for (const QPointF& p : points) {
    floats.push_back(static_cast<float>(p.x()));
    floats.push_back(static_cast<float>(p.y()));
  }
  return floats;
}

// What takes pieces into runs of the stroke's colour.
auto runsOf(Runs& runs, quint32 color) {
  return [&runs, color](const Piece& piece) {
    if (piece.vertices.empty()) return;
    runs.push_back({piece.vertices.size(), std::make_shared<const std::vector<float>>(_offsetsToFloat32List(piece.vertices)),
                    std::make_shared<const std::vector<quint16>>(piece.indices), color, {}, {}});
  };
}

std::optional<double> incomingAt(const StrokeView& s, std::size_t i) {
  return i == 0 ? std::nullopt : std::optional<double>(s.direction(i - 1));
}

// The join at point i, or a cap where a direction is missing.
template <typename Take>
void takeRoundPiece(const StrokeView& s, std::size_t i, std::optional<double> incoming, std::optional<double> outgoing,
                    Piece& piece, Take& take) {
  _generateRoundCap(piece, s.at(i), incoming, outgoing, s.radius(i));
  take(piece);
}

// The quadrilateral from point i to the next.
template <typename Take>
void takeSegment(const StrokeView& s, std::size_t i, Piece& piece, Take& take) {
  _generateLineSegment(piece, s.at(i), s.at(i + 1), s.width(i), s.width(i + 1));
  take(piece);
}

void _generateStrokeUnit(const StrokeView& s, std::size_t i, Runs& runs) {
  if (i + 1 >= s.size()) return;
  Piece piece;
  auto take = runsOf(runs, s.color());
  takeRoundPiece(s, i, incomingAt(s, i), s.direction(i), piece, take);
  takeSegment(s, i, piece, take);
}

void _generateLiveStrokeEndCap(const StrokeView& s, Runs& runs) {
  if (s.size() < 2) return;
  Piece piece;
  auto take = runsOf(runs, s.color());
  takeRoundPiece(s, s.size() - 1, s.direction(s.size() - 2), std::nullopt, piece, take);
}

// A join of one step whose radius is below the limit. The quadrilaterals on
// its two sides cover all of it but a sliver: less than an eighth of its
// square radius, the area of the whole join.
bool isSlightJoin(double incoming, double outgoing, double r, double limit) {
  return incoming != outgoing && std::abs(r) < limit && roundArc(incoming, outgoing).steps() == 1;
}

// Whether a bend between these steps turns less than a join's step, found
// without their angles: a join that lays nothing, or one slight enough,
// within rounding, for isSlightJoin.
bool bendsLessThanAStep(const QPointF& incoming, const QPointF& outgoing) {
  const double along = QPointF::dotProduct(incoming, outgoing);
  const double across = incoming.x() * outgoing.y() - incoming.y() * outgoing.x();
  return along > 0 && std::abs(across) <= kTanCapStep * along;
}

// The single point of a stroke as its disc.
template <typename Take>
void takeDot(const StrokeView& s, Piece& piece, Take& take) {
  const double r = s.radius(0);
  if (!std::isfinite(r) || r <= 0) return;
  _generateFullCircle(piece, s.at(0), r);
  take(piece);
}

// Every piece of a finished stroke in order, each its own polygon; the
// direction of each pair of points is found once.
template <typename Take>
void forEachPiece(const StrokeView& s, Take take) {
  Piece piece;
  if (s.size() == 1) {
    takeDot(s, piece, take);
    return;
  }
  if (s.size() == 0) return;
  std::optional<double> incoming;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const double outgoing = s.direction(i);
    takeRoundPiece(s, i, incoming, outgoing, piece, take);
    takeSegment(s, i, piece, take);
    incoming = outgoing;
  }
  takeRoundPiece(s, s.size() - 1, incoming, std::nullopt, piece, take);
}

// Pairs of a run as they are packed: moved when the run was.
void appendPositions(std::vector<float>& out, const StrokeBuff& run) {
  const std::size_t first = out.size();
  out.insert(out.end(), run.positions->begin(), run.positions->end());
  if (!run.positionShift) return;
  const QPointF shift = *run.positionShift;
  for (std::size_t i = first; i + 1 < out.size(); i += 2) {
    out[i] = static_cast<float>(double(out[i]) + shift.x());
    out[i + 1] = static_cast<float>(double(out[i + 1]) + shift.y());
  }
}

StrokeBuff closeGroup(const Runs& runs, std::size_t begin, std::size_t end) {
  StrokeBuff merged;
  merged.color = runs[begin].color;
  std::vector<float> positions;
  std::vector<quint16> indices;
  for (std::size_t r = begin; r < end; ++r) {
    const auto base = static_cast<quint16>(merged.vertexCount);
    appendPositions(positions, runs[r]);
    for (quint16 index : *runs[r].indices) indices.push_back(static_cast<quint16>(base + index));
    merged.vertexCount += runs[r].vertexCount;
  }
  merged.outline = MeshOutline::unitedOf(positions, indices);
  merged.positions = std::make_shared<const std::vector<float>>(std::move(positions));
  merged.indices = std::make_shared<const std::vector<quint16>>(std::move(indices));
  return merged;
}

Runs _combine(const Runs& runs) {
  Runs merged;
  std::size_t groupStart = 0;
  std::size_t groupFloats = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const bool colourChanges = r > 0 && runs[r].color != runs[r - 1].color;
    if (r > groupStart && (colourChanges || groupFloats >= kMergeFloats)) {
      merged.push_back(closeGroup(runs, groupStart, r));
      groupStart = r;
      groupFloats = 0;
    }
    groupFloats += runs[r].positions->size();
  }
  if (groupStart < runs.size()) merged.push_back(closeGroup(runs, groupStart, runs.size()));
  return merged;
}

VertexMeshPtr packBatch(const std::vector<const StrokeBuff*>& batch, MeshFillMode fillMode) {
  std::vector<float> positions;
  std::vector<quint16> indices;
  std::vector<quint32> colors;
  std::vector<ColouredPath> parts;
  const bool outlined = std::all_of(batch.begin(), batch.end(), [](const StrokeBuff* r) { return r->outline; });
  for (const StrokeBuff* run : batch) {
    const auto base = static_cast<quint16>(colors.size());
    appendPositions(positions, *run);
    for (quint16 index : *run->indices) indices.push_back(static_cast<quint16>(base + index));
    colors.insert(colors.end(), run->vertexCount, run->color);
    if (outlined) parts.push_back({run->color, run->outline->path()});
  }
  if (!outlined) {
    return std::make_shared<VertexMesh>(std::move(positions), std::move(indices), std::move(colors), fillMode);
  }
  return std::make_shared<VertexMesh>(std::move(positions), std::move(indices), std::move(colors), std::move(parts));
}

void _processBatches(const std::vector<const StrokeBuff*>& runs, std::vector<VertexMeshPtr>& out,
                     MeshFillMode fillMode = MeshFillMode::united) {
  std::vector<const StrokeBuff*> batch;
  std::size_t floats = 0, indices = 0, vertices = 0;
  for (const StrokeBuff* run : runs) {
    const bool fits = floats + run->positions->size() <= kMeshFloats && indices + run->indices->size() <= kMeshIndices &&
                      vertices + run->vertexCount <= kMeshVertices;
    if (!batch.empty() && !fits) {
      out.push_back(packBatch(batch, fillMode));
      batch.clear();
      floats = indices = vertices = 0;
    }
    batch.push_back(run);
    floats += run->positions->size();
    indices += run->indices->size();
    vertices += run->vertexCount;
  }
  if (!batch.empty()) out.push_back(packBatch(batch, fillMode));
}

std::vector<const StrokeBuff*> pointersTo(const Runs& runs) {
  std::vector<const StrokeBuff*> pointers;
  pointers.reserve(runs.size());
  for (const StrokeBuff& run : runs) pointers.push_back(&run);
  return pointers;
}

// The pieces of a finished stroke, each its own polygon.
Runs pieceRuns(const StrokeView& s) {
  Runs runs;
  forEachPiece(s, runsOf(runs, s.color()));
  return runs;
}

Runs combinedRuns(const StrokeView& s) { return _combine(pieceRuns(s)); }

using FloatPoint = std::pair<float, float>;

// At the precision packed pieces keep their corners.
FloatPoint floatPoint(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }

void pushPoint(std::vector<float>& points, const FloatPoint& p) {
  points.push_back(p.first);
  points.push_back(p.second);
}

// The points from the first on as a contour turning counter-clockwise, so
// that under the non-zero rule overlapping contours cover their area once;
// none when it is flat.
void closeContour(std::vector<float>& points, std::vector<quint32>& ends, std::size_t first) {
  const std::size_t begin = 2 * first;
  const std::size_t end = points.size();
  double area = 0;
  for (std::size_t i = begin, j = end - 2; i < end; j = i, i += 2)
    area += double(points[j]) * double(points[i + 1]) - double(points[i]) * double(points[j + 1]);
  if (area == 0) {
    points.resize(begin);
    return;
  }
  if (area < 0) {
    for (std::size_t i = begin, j = end - 2; i < j; i += 2, j -= 2) {
      std::swap(points[i], points[j]);
      std::swap(points[i + 1], points[j + 1]);
    }
  }
  ends.push_back(static_cast<quint32>(end / 2));
}

void addFanContour(std::vector<float>& points, std::vector<quint32>& ends, const Piece& piece) {
  if (piece.vertices.empty()) return;
  const std::size_t first = points.size() / 2;
  for (const QPointF& vertex : piece.vertices) pushPoint(points, floatPoint(vertex));
  closeContour(points, ends, first);
}

// The pieces of a stroke as one contour: along the quadrilaterals' sides on
// one hand and back along the other, through the stroke's point at each end
// of each, and round each cap and join where it passes the point it is
// centred on. A quadrilateral turned through the points its ends cross at,
// corner to point to corner, is the same loop, and a round piece's loop
// from its centre and back is spliced in where the contour is at that
// centre; the loops of all of them, edge by edge, are this contour, so that
// it covers by the non-zero rule what they cover. Quadrilaterals and fans
// alike turn counter-clockwise, as closeContour turns a contour: none
// cancels another. Being one contour, it is filled without joining
// contours.
class PiecesContour {
 public:
  explicit PiecesContour(std::size_t quadrilaterals, std::size_t fanPoints) {
    _forward.reserve(3 * quadrilaterals + fanPoints + 2);
    _left.reserve(2 * quadrilaterals);
    _starts.reserve(quadrilaterals);
  }

  // The next point of the stroke along the way.
  void visit(QPointF point) { _forward.push_back(floatPoint(point)); }

  // A cap or join centred on the point visited last.
  void addRound(const Piece& piece) {
    const std::size_t count = piece.vertices.size();
    if (count < 2) return;
    double area = 0;
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
      const FloatPoint a = floatPoint(piece.vertices[j]);
      const FloatPoint b = floatPoint(piece.vertices[i]);
      area += double(a.first) * double(b.second) - double(b.first) * double(a.second);
    }
    if (area == 0) return;
    const FloatPoint centre = _forward.back();
    for (std::size_t i = 1; i < count; ++i) _forward.push_back(floatPoint(piece.vertices[area < 0 ? count - i : i]));
    _forward.push_back(centre);
  }

  // The quadrilateral from the point visited last, its corners as
  // segmentCorners gives them; through its start on the way back too, or
  // straight from the corner before when that point was passed by.
  void addQuadrilateral(const std::array<QPointF, 4>& corner, bool throughStart) {
    _starts.push_back(throughStart ? std::optional<FloatPoint>(_forward.back()) : std::nullopt);
    _forward.push_back(floatPoint(corner[0]));
    _forward.push_back(floatPoint(corner[2]));
    _left.push_back(floatPoint(corner[1]));
    _left.push_back(floatPoint(corner[3]));
  }

  // Back along the left sides, each followed by its start point but the
  // first, which closes the loop.
  OutlineContours take() const {
    std::vector<float> points;
    std::vector<quint32> ends;
    points.reserve(2 * (_forward.size() + _left.size() + _starts.size()));
    for (const FloatPoint& p : _forward) pushPoint(points, p);
    for (std::size_t q = _starts.size(); q-- > 0;) {
      pushPoint(points, _left[2 * q + 1]);
      pushPoint(points, _left[2 * q]);
      if (q > 0 && _starts[q]) pushPoint(points, *_starts[q]);
    }
    closeContour(points, ends, 0);
    return OutlineContours::ofFloats(std::move(points), std::move(ends));
  }

 private:
  std::vector<FloatPoint> _forward;
  // Of each quadrilateral, its two corners on the left.
  std::vector<FloatPoint> _left;
  std::vector<std::optional<FloatPoint>> _starts;
};

// Whether the contour may pass by the stroke's point i between two
// quadrilaterals, from the corners before it straight to those after: the
// sliver it then adds on the outside of the bend and the one it takes away
// where the quadrilaterals overlap on the inside, each half the square
// radius times the sine of the bend, stay under half a level of a pixel.
bool passesByJoint(const StrokeView& s, std::size_t i, double pixelsPerUnit) {
  if (!(pixelsPerUnit > 0)) return false;
  const double r = s.radius(i) * pixelsPerUnit;
  const QPointF incoming = s.step(i - 1);
  const QPointF outgoing = s.step(i);
  const double across = std::abs(incoming.x() * outgoing.y() - incoming.y() * outgoing.x());
  return 256 * r * r * across <
         std::sqrt(QPointF::dotProduct(incoming, incoming) * QPointF::dotProduct(outgoing, outgoing));
}

// The join at point i, unless it is slighter than slightJoinRadius: the
// angles of its steps are found only for a join that may show.
template <typename Take>
void takeJoinUnlessSlight(const StrokeView& s, std::size_t i, double slightJoinRadius, Piece& piece, Take& take) {
  const double r = s.radius(i);
  if (std::abs(r) < slightJoinRadius && bendsLessThanAStep(s.step(i - 1), s.step(i))) return;
  const double incoming = s.direction(i - 1);
  const double outgoing = s.direction(i);
  if (!isSlightJoin(incoming, outgoing, r, slightJoinRadius)) takeRoundPiece(s, i, incoming, outgoing, piece, take);
}

// About the points of the caps, and of the joins of a bend that shows.
constexpr std::size_t kFanPointsGuess = 64;

// The pieces of forEachPiece as they show at pixelsPerUnit: but the joins
// of a bend too slight to show, and the stroke's points where the contour
// may pass them by.
OutlineContours piecesOutline(const StrokeView& s, double pixelsPerUnit) {
  // A quarter of a pixel: a join left out gives up less than a 128th of a
  // pixel's ink, two levels.
  const double slightJoinRadius = pixelsPerUnit > 0 ? 0.25 / pixelsPerUnit : 0;
  Piece piece;
  if (s.size() < 2) {
    std::vector<float> points;
    std::vector<quint32> ends;
    auto takeFan = [&](const Piece& dot) { addFanContour(points, ends, dot); };
    if (s.size() == 1) takeDot(s, piece, takeFan);
    return OutlineContours::ofFloats(std::move(points), std::move(ends));
  }
  const std::size_t last = s.size() - 1;
  PiecesContour contour(last, kFanPointsGuess);
  auto takeRound = [&](const Piece& round) { contour.addRound(round); };
  QPointF start = s.at(0);
  contour.visit(start);
  takeRoundPiece(s, 0, std::nullopt, s.direction(0), piece, takeRound);
  for (std::size_t i = 0; i < last; ++i) {
    bool throughStart = true;
    if (i > 0) {
      bool joined = false;
      auto takeJoin = [&](const Piece& join) {
        if (join.vertices.empty()) return;
        contour.visit(start);
        contour.addRound(join);
        joined = true;
      };
      takeJoinUnlessSlight(s, i, slightJoinRadius, piece, takeJoin);
      throughStart = joined || !passesByJoint(s, i, pixelsPerUnit);
      if (throughStart && !joined) contour.visit(start);
    }
    const QPointF end = s.at(i + 1);
    contour.addQuadrilateral(segmentCorners(start, end, s.width(i), s.width(i + 1), unitNormal(start, end)),
                             throughStart);
    start = end;
  }
  contour.visit(start);
  takeRoundPiece(s, last, s.direction(last - 1), std::nullopt, piece, takeRound);
  return contour.take();
}

FinishedPtr wholeStrokeRuns(const StrokeView& s) {
  return std::make_shared<const StrokeGeometryGenerator::Finished>(StrokeGeometryGenerator::Finished{combinedRuns(s)});
}

// A run moved again is moved for good first, so that its pairs are
// rounded as they would be moved one move after the other.
void shiftPositions(StrokeBuff& run, QPointF shift) {
  if (run.positionShift) {
    std::vector<float> moved;
    appendPositions(moved, run);
    run.positions = std::make_shared<const std::vector<float>>(std::move(moved));
  }
  run.positionShift = shift;
}

// Canvas coordinates lie where a float is coarser than the outline grid,
// so moved outlines stay on it and keep their compact form.
FinishedPtr shiftedFinished(const StrokeGeometryGenerator::Finished& kept, QPointF shift) {
  Runs runs = kept.runs;
  for (StrokeBuff& run : runs) {
    shiftPositions(run, shift);
    if (run.outline) run.outline = run.outline->shifted(shift);
  }
  return std::make_shared<const StrokeGeometryGenerator::Finished>(StrokeGeometryGenerator::Finished{std::move(runs)});
}

FinishedPtr keptOrBuiltFinished(const DrawPathInfo& stroke) {
  const QString key = _createPathKey(stroke);
  if (auto cached = strokeCache().get(key)) return *cached;
  FinishedPtr built = wholeStrokeRuns(StrokeView(stroke));
  strokeCache().set(key, built);
  return built;
}

void _flushLiveStrokePendingBuffers(LiveStrokeGeometryCache& cache) {
  if (cache.pendingRuns.empty()) return;
  _processBatches(pointersTo(cache.pendingRuns), cache.frozenMeshes);
  cache.pendingRuns.clear();
  cache.unitsSinceFlush = 0;
}

}  // namespace

VertexMeshList StrokeGeometryGenerator::generateAllStrokesVertices(const std::vector<DrawPathInfo>& strokes,
                                                                   bool cacheStable) {
  std::optional<DrawPathInfoKey> key;
  if (cacheStable) {
    key.emplace(strokes);
    if (auto cached = verticesCache().get(*key)) return *cached;
  }
  std::vector<FinishedPtr> strokeRuns;
  std::vector<const StrokeBuff*> runs;
  for (const DrawPathInfo& stroke : strokes) {
    if (stroke.points()->empty()) continue;
    FinishedPtr built = keptOrBuiltFinished(stroke);
    for (const StrokeBuff& run : built->runs) runs.push_back(&run);
    strokeRuns.push_back(std::move(built));
  }
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  _processBatches(runs, *meshes);
  if (key) verticesCache().set(*key, meshes);
  return meshes;
}

std::vector<StrokeGeometryGenerator::ColourRun> StrokeGeometryGenerator::finishedOutlinesByColour(
    const std::vector<DrawPathInfo>& strokes, const std::vector<FinishedPtr>& kept,
    std::optional<double> piecesPixelsPerUnit) {
  std::vector<ColourRun> colourRuns;
  std::shared_ptr<std::vector<VertexMeshPtr>> meshes;
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const DrawPathInfo& stroke = strokes[i];
    if (stroke.points()->empty()) continue;
    const QRgb colour = stroke.color().rgba();
    if (colourRuns.empty() || colourRuns.back().colour != colour) {
      meshes = std::make_shared<std::vector<VertexMeshPtr>>();
      colourRuns.push_back({colour, meshes});
    }
    const FinishedPtr finished = i < kept.size() && kept[i] ? kept[i]
                                 : !piecesPixelsPerUnit       ? keptOrBuiltFinished(stroke)
                                                              : nullptr;
    if (!finished) {
      const VertexMeshList pieces =
          buildUnunited(stroke.points()->points(), stroke.offset(), stroke.width(), colour, *piecesPixelsPerUnit);
      meshes->insert(meshes->end(), pieces->begin(), pieces->end());
      continue;
    }
    for (const StrokeBuff& run : finished->runs) meshes->push_back(std::make_shared<VertexMesh>(*run.outline));
  }
  return colourRuns;
}

StrokeGeometryGenerator::FinishedPtr StrokeGeometryGenerator::buildFinishedGeometry(std::span<const StrokePoint> points,
                                                                                   QPointF offset, double width,
                                                                                   QRgb colour) {
  return wholeStrokeRuns(StrokeView(points, offset, width, colour));
}

void StrokeGeometryGenerator::adoptFinished(const DrawPathInfo& stroke, FinishedPtr geometry) {
  strokeCache().set(_createPathKey(stroke), std::move(geometry));
}

bool StrokeGeometryGenerator::adoptShifted(const DrawPathInfo& source, const DrawPathInfo& copy) {
  if (source.width() != copy.width() || source.color().rgba() != copy.color().rgba() ||
      (source.points() != copy.points() && source.points()->points() != copy.points()->points()))
    return false;
  const auto kept = strokeCache().get(_createPathKey(source));
  if (!kept) return false;
  strokeCache().set(_createPathKey(copy), shiftedFinished(**kept, copy.offset() - source.offset()));
  return true;
}

QString StrokeGeometryGenerator::finishedKey(const DrawPathInfo& stroke) { return _createPathKey(stroke); }

bool StrokeGeometryGenerator::hasFinished(const DrawPathInfo& stroke) {
  return strokeCache().get(_createPathKey(stroke)).has_value();
}

StrokeGeometryGenerator::FinishedPtr StrokeGeometryGenerator::keptFinished(const QString& key) {
  return strokeCache().get(key).value_or(nullptr);
}

VertexMeshList StrokeGeometryGenerator::buildFinished(std::span<const StrokePoint> points, QPointF offset,
                                                      double width, QRgb colour) {
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  if (points.empty()) return meshes;
  for (StrokeBuff& run : combinedRuns(StrokeView(points, offset, width, colour))) {
    meshes->push_back(std::make_shared<VertexMesh>(std::move(*run.outline)));
  }
  return meshes;
}

VertexMeshList StrokeGeometryGenerator::buildUnunited(std::span<const StrokePoint> points, QPointF offset,
                                                      double width, QRgb colour, double pixelsPerUnit) {
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  if (points.empty()) return meshes;
  meshes->push_back(
      std::make_shared<VertexMesh>(piecesOutline(StrokeView(points, offset, width, colour), pixelsPerUnit)));
  return meshes;
}

VertexMeshList StrokeGeometryGenerator::generateLiveStrokeVertices(const DrawPathInfo& stroke) {
  const StrokeView s(stroke);
  const std::size_t n = s.size();
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  if (n == 0) return meshes;
  if (n == 1) {
    _processBatches(pointersTo(pieceRuns(s)), *meshes);
    return meshes;
  }
  const QString key = _createLivePathKey(stroke);
  std::shared_ptr<LiveStrokeGeometryCache> cache =
      liveStrokeCache().get(key).value_or(std::make_shared<LiveStrokeGeometryCache>());
  const std::size_t real =
      stroke.realPointCount() ? static_cast<std::size_t>(std::max(*stroke.realPointCount(), 0)) : n;
  const std::size_t stableEnd = std::min(real, n) > kStableTail ? std::min(real, n) - kStableTail : 0;
  if (cache->processedUnits > stableEnd) cache->reset();
  for (std::size_t i = cache->processedUnits; i < stableEnd; ++i) {
    _generateStrokeUnit(s, i, cache->pendingRuns);
    ++cache->processedUnits;
    if (++cache->unitsSinceFlush >= kFlushUnits) _flushLiveStrokePendingBuffers(*cache);
  }
  liveStrokeCache().set(key, cache);

  Runs tail;
  for (std::size_t i = std::min(stableEnd, n - 2); i + 1 < n; ++i) _generateStrokeUnit(s, i, tail);
  _generateLiveStrokeEndCap(s, tail);
  std::vector<const StrokeBuff*> tailRuns = pointersTo(cache->pendingRuns);
  for (const StrokeBuff& run : tail) tailRuns.push_back(&run);

  *meshes = cache->frozenMeshes;
  // The tail changes every frame: its fill is not united.
  _processBatches(tailRuns, *meshes, MeshFillMode::direct);
  return meshes;
}
