/*
 * Answers requests for a stroke's meshes and bounds from results attached to its point list, and
 * computes them when no attached record matches. Finished opaque ink goes from its tips through
 * the swept outline to at most one mesh; other requests go through the outline polygons in
 * _lastPolygons, which a FountainMesh unites or liveOpaque converts in batches. Two process-wide
 * tables carry this work between calls for growing strokes, and a final request that computes its
 * result drops the stroke's entries from both. A build replaces _lastPolygons, so its outline has
 * to be picked up before the next one.
 */
#include "folira/drawpath/fountain_completed_paths.h"
#include "folira/drawpath/fountain_mesh.h"
#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/fountain_swept_outline.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr std::size_t kLiveGroup = 256;
constexpr std::size_t kLiveCacheLimit = 4;
constexpr std::size_t kOpaqueVariantLimit = 4;
constexpr std::int64_t kMeshByteLimit = 33554432;
constexpr std::size_t kMeshCountLimit = 1024;

// What a result attached to a point list was computed from.
struct MatchRecord {
  QString key;
  std::size_t pointCount = 0;
  StrokePoint first;
  StrokePoint last;

  // The list must not be empty, since its first and last points are read; the callers turn empty
  // lists away beforehand.
  static MatchRecord of(const QString& key, const StrokePointList& points) {
    return {key, points.size(), points.front(), points.back()};
  }
  // Compares the point count and the two end points instead of every point, so a lookup costs no
  // more for a long stroke than for a short one.
  bool matches(const QString& otherKey, const StrokePointList& points) const {
    return key == otherKey && pointCount == points.size() && !points.empty() && first == points.front() &&
           last == points.back();
  }
};

struct FinalVertices {
  MatchRecord record;
  VertexMeshList vertices;
  bool opaque = false;
};

struct FinalBounds {
  MatchRecord record;
  QRectF rect;
};

// The final results of one point list; attached to the list, so they live
// exactly as long as it. The latest vertices are not among the variants:
// opaque ones go there once other vertices take their place, so that a page
// of finished strokes keeps one record of each.
struct FinalFountainResults {
  std::optional<FinalVertices> vertices;
  std::optional<FinalBounds> bounds;
  InsertionOrderedMap<QString, FinalVertices> opaqueVariants;
};

// Opaque vertices of a stroke being written: committed polygons are
// converted once, 256 at a time.
struct LiveOpaqueVertices {
  // Tells whether the batches still belong to the polygons at hand: a different first polygon
  // means the outline was built anew.
  FountainPolygonPtr firstPolygon;
  std::size_t convertedCount = 0;
  std::vector<VertexMeshPtr> batches;

  void reset() { *this = {}; }
};

struct KeptMeshes {
  InsertionOrderedMap<QString, std::unique_ptr<FountainMesh>> meshes;
  // The sum of estimatedBytes() over the meshes held. A mesh is taken out before it is updated, so
  // that the amount subtracted is the amount that was added.
  std::int64_t bytes = 0;
};

InsertionOrderedMap<QString, LiveOpaqueVertices>& liveOpaqueVertices() {
  static InsertionOrderedMap<QString, LiveOpaqueVertices> table;
  return table;
}

KeptMeshes& keptMeshes() {
  static KeptMeshes kept;
  return kept;
}

const VertexMeshList& emptyVertices() {
  static const VertexMeshList empty = std::make_shared<std::vector<VertexMeshPtr>>();
  return empty;
}

VertexMeshList liveOpaque(const QString& key, const std::vector<FountainPolygonPtr>& polygons, std::size_t committed,
                          double factor) {
  auto& table = liveOpaqueVertices();
  // Taking the entry out and putting it back makes it the newest, so the eviction below hits the
  // strokes that have gone longest without a request and not this one.
  LiveOpaqueVertices cache;
  table.take(key, cache);
  LiveOpaqueVertices& live = table.insertNewest(key, std::move(cache));
  while (table.size() > kLiveCacheLimit) table.eraseOldest();

  const FountainPolygonPtr first = polygons.empty() ? nullptr : polygons.front();
  // Fewer committed polygons than were converted, or another first polygon, make the batches
  // stale. The reset also keeps committed from lying below convertedCount, where the unsigned
  // difference in the loop would wrap.
  if (committed < live.convertedCount || (live.firstPolygon && live.firstPolygon != first)) live.reset();
  live.firstPolygon = first;
  const std::span<const FountainPolygonPtr> all(polygons);
  // Only full groups are kept. With 600 committed polygons, two groups bring convertedCount to
  // 512; the other 88 are converted again on each call, together with the uncommitted ones, until
  // their group is full.
  while (committed - live.convertedCount >= kLiveGroup) {
    FountainOpaqueVertices::append(all.subspan(live.convertedCount, kLiveGroup), factor, live.batches);
    live.convertedCount += kLiveGroup;
  }
  // The result starts as a copy of the batch list, so the changing end is added to this answer
  // alone and does not pile up in the cache.
  auto out = std::make_shared<std::vector<VertexMeshPtr>>(live.batches);
  // The end of a live stroke changes every frame: its fill is not united.
  FountainOpaqueVertices::append(all.subspan(live.convertedCount), factor, *out, MeshFillMode::direct);
  return out;
}

// The extent of outline points, scaled by factor.
class OutlineExtent {
 public:
  void add(const FountainPolygon& polygon) {
    for (const FountainPoint& p : polygon) {
      // The first point seeds all four sides. Starting from the zeros instead would pull the
      // origin into the box: x values from 10 to 20 would give 0 to 20.
      if (!_any) {
        _left = _right = p.x;
        _top = _bottom = p.y;
        _any = true;
      }
      _left = std::min(_left, p.x);
      _top = std::min(_top, p.y);
      _right = std::max(_right, p.x);
      _bottom = std::max(_bottom, p.y);
    }
  }
  QRectF rect(double factor) const {
    if (!_any) return {};
    return QRectF(QPointF(_left * factor, _top * factor), QPointF(_right * factor, _bottom * factor));
  }

 private:
  bool _any = false;
  double _left = 0, _top = 0, _right = 0, _bottom = 0;
};

QRectF polygonBounds(const std::vector<FountainPolygonPtr>& polygons, double factor) {
  OutlineExtent extent;
  for (const FountainPolygonPtr& polygon : polygons) extent.add(*polygon);
  return extent.rect(factor);
}

// The finished opaque geometry of a stroke from its tips: the outline they
// sweep as its one mesh (none for an outline of nothing), and their extent.
FinishedFountainGeometry sweptGeometry(const std::vector<FountainPolygon>& tips, double factor) {
  OutlineContours outline = FountainSweptOutline::of(tips, factor);
  // The tips are still in the working space, so their extent is scaled when the rectangle is read,
  // while the outline already received the factor above.
  OutlineExtent extent;
  for (const FountainPolygon& tip : tips) extent.add(tip);
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  if (!outline.ends().empty()) meshes->push_back(std::make_shared<VertexMesh>(std::move(outline)));
  return {std::move(meshes), extent.rect(factor)};
}

// Hands the mesh over to the caller and takes its bytes off the sum; null when none is kept for
// the key. A caller that ignores the result thereby frees the mesh.
std::unique_ptr<FountainMesh> takeMesh(const QString& key) {
  KeptMeshes& kept = keptMeshes();
  std::unique_ptr<FountainMesh> mesh;
  if (kept.meshes.take(key, mesh)) kept.bytes -= mesh->estimatedBytes();
  return mesh;
}

// A union mesh of a stroke still being written is kept between requests,
// within 32 MiB and 1024 meshes in all.
void keepMesh(const QString& key, std::unique_ptr<FountainMesh> mesh) {
  const std::int64_t bytes = mesh->estimatedBytes();
  // A mesh over the limit by itself is dropped before anything is evicted, as emptying the whole
  // table would still not make room for it.
  if (bytes > kMeshByteLimit) return;
  KeptMeshes& kept = keptMeshes();
  // The oldest meshes go until the new one fits: with 30 MiB kept and 5 MiB to come, at least 3
  // MiB have to leave.
  while (!kept.meshes.empty() && (kept.bytes + bytes > kMeshByteLimit || kept.meshes.size() >= kMeshCountLimit)) {
    kept.bytes -= kept.meshes.oldest().second->estimatedBytes();
    kept.meshes.eraseOldest();
  }
  kept.meshes.insertNewest(key, std::move(mesh));
  kept.bytes += bytes;
}

void rememberOpaqueVariant(FinalFountainResults& results, FinalVertices variant) {
  // The key is copied because the variant that holds it is moved away in the insertion below.
  const QString key = variant.record.key;
  // An older variant under the same key goes first, so it does not count towards the limit.
  // Evicting down to three then leaves four after the insertion.
  results.opaqueVariants.erase(key);
  while (results.opaqueVariants.size() >= kOpaqueVariantLimit) results.opaqueVariants.eraseOldest();
  results.opaqueVariants.insertNewest(key, std::move(variant));
}

// The opaque vertices set aside stay at hand among the variants.
void setVertices(FinalFountainResults& results, FinalVertices vertices) {
  // Only opaque vertices under another key are set aside. Those under the same key are simply
  // replaced, and vertices that are not opaque are dropped.
  if (results.vertices && results.vertices->opaque && results.vertices->record.key != vertices.record.key) {
    rememberOpaqueVariant(results, std::move(*results.vertices));
  }
  // The new latest vertices must not also stand among the variants, or one key would have two
  // records.
  results.opaqueVariants.erase(vertices.record.key);
  results.vertices = std::move(vertices);
}

void attachFinal(const StrokePointList& points, const QString& geometryKey, const QString& verticesKey, bool opaque,
                 const VertexMeshList& vertices, const QRectF& bounds) {
  FinalFountainResults& results = points.attachment<FinalFountainResults>();
  // The vertices are recorded under the vertices key but the bounds under the geometry key, so
  // opaque and other requests for the same geometry share one rectangle.
  setVertices(results, {MatchRecord::of(verticesKey, points), vertices, opaque});
  results.bounds = FinalBounds{MatchRecord::of(geometryKey, points), bounds};
}

// Looks without changing the order of the variants, unlike buildVertices. The answer points into
// the attachment, so it must not be held across a change to the list's results.
const FinalVertices* attachedOpaque(const StrokePointList& points, const QString& verticesKey) {
  const FinalFountainResults* attached = points.findAttachment<FinalFountainResults>();
  if (!attached) return nullptr;
  if (attached->vertices && attached->vertices->record.matches(verticesKey, points)) return &*attached->vertices;
  const FinalVertices* variant = attached->opaqueVariants.find(verticesKey);
  return variant && variant->record.matches(verticesKey, points) ? variant : nullptr;
}

// The key must start with the prefix, which includes the colon: "a:x:y" with prefix "a:" and new
// stroke key "b" becomes "b:x:y".
QString rewritten(const QString& key, const QString& prefix, const QString& newStrokeKey) {
  return newStrokeKey + u':' + key.mid(prefix.size());
}

}  // namespace

FountainStrokeGeometry::MeshCapture FountainStrokeGeometry::completedMeshCapture;

VertexMeshList FountainStrokeGeometry::buildVertices(const QString& strokeKey, const StrokePointList& points,
                                                     double calmness, double width, double scale,
                                                     const VertexOptions& options) {
  const std::size_t realCount = _realCount(points, options.realPointCount);
  if (points.empty() || realCount == 0) return emptyVertices();
  const QString geometry = geometryKey(strokeKey, width, scale, calmness);
  const QString vertices = verticesKey(geometry, options.opaque);
  // Only a request that is no preview and covers every point may read or write attached results; a
  // result with predicted points would otherwise be kept as the finished stroke.
  const bool final = !options.preview && realCount == points.size();

  FinalFountainResults* attached = points.findAttachment<FinalFountainResults>();
  if (final && attached) {
    if (attached->vertices && attached->vertices->record.matches(vertices, points)) return attached->vertices->vertices;
    if (options.opaque) {
      FinalVertices variant;
      // A variant is taken out before it is checked: a match goes back as the newest, while one
      // whose points no longer agree is gone for good.
      if (attached->opaqueVariants.take(vertices, variant) && variant.record.matches(vertices, points)) {
        return attached->opaqueVariants.insertNewest(vertices, std::move(variant)).vertices;
      }
    }
  }

  // Finished opaque ink is its swept outline alone: the outline pieces of
  // a build would only give its bounds, which the tips give as well.
  if (final && options.opaque) {
    // The stroke is finished, so the union mesh and the opaque batches kept while it was growing
    // are released here.
    takeMesh(geometry);
    liveOpaqueVertices().erase(geometry);
    const FinishedFountainGeometry finished = buildFinished(points.points(), calmness, width, scale);
    attachFinal(points, geometry, vertices, true, finished.vertices, finished.bounds);
    if (completedMeshCapture) completedMeshCapture(points, vertices, finished.vertices, finished.bounds);
    return finished.vertices;
  }

  auto completed = final ? _completed().peekMatching(geometry, points, realCount) : nullptr;
  if (completed) {
    _lastPolygons = std::move(completed);
  } else {
    _buildFor(strokeKey, points, calmness, width, scale, options, realCount);
  }
  // Holding a reference of its own keeps these polygons alive even if _lastPolygons is replaced.
  const std::shared_ptr<const FountainPolygonList> polygons = _lastPolygons;

  // The mesh leaves the table for the length of this call. Unless it is kept again at the end, it
  // is freed with this pointer, as happens for final and opaque requests.
  std::unique_ptr<FountainMesh> mesh = takeMesh(geometry);
  const double factor = _outOfWorkingSpace(scale);

  VertexMeshList result;
  // The cell size matters only when no mesh was kept: a width of 0.5 at scale 1 gives 0.5 * 160 /
  // 25.4 * 2, about 6.3 units. The lower limit of 0.1 keeps a width of zero from giving empty
  // cells.
  if (!options.opaque) {
    // Cells twice the stroke's full width in the working space.
    if (!mesh) mesh = std::make_unique<FountainMesh>(std::max(width * 160 / 25.4 / scale * 2, 0.1));
    result = mesh->update(polygons->polygons, factor);
  } else {
    result = liveOpaque(geometry, polygons->polygons, polygons->committedCount(), factor);
  }

  if (final) {
    liveOpaqueVertices().erase(geometry);
    const QRectF rect = polygonBounds(polygons->polygons, factor);
    // Passing false is right for every result that gets here, because final opaque requests have
    // returned above.
    attachFinal(points, geometry, vertices, false, result, rect);
  }
  if (!options.opaque && !final) keepMesh(geometry, std::move(mesh));
  return result;
}

void FountainStrokeGeometry::_buildFor(const QString& strokeKey, const StrokePointList& points, double calmness,
                                       double width, double scale, const VertexOptions& options,
                                       std::size_t realCount) {
  // Points count as predicted only in a preview whose real count falls short of the list, for
  // example 10 real points out of 12.
  const bool predicted = options.preview && options.realPointCount && realCount < points.size();
  build(strokeKey, points, calmness, width, scale,
        {.cacheCompleted = !options.preview, .preview = predicted, .realPointCount = options.realPointCount});
}

void FountainStrokeGeometry::buildLive(const QString& strokeKey, const StrokePointList& points, double calmness,
                                       double width, double scale, std::optional<int> realPointCount) {
  const VertexOptions options{.opaque = true, .preview = true, .realPointCount = realPointCount};
  const std::size_t realCount = _realCount(points, realPointCount);
  if (points.empty() || realCount == 0) {
    // An empty outline replaces the previous one, so that lastPolygons() does not answer another
    // stroke's shape.
    _lastPolygons = std::make_shared<FountainPolygonList>();
    return;
  }
  _buildFor(strokeKey, points, calmness, width, scale, options, realCount);
}

FinishedFountainGeometry FountainStrokeGeometry::buildFinished(std::span<const StrokePoint> points, double calmness,
                                                              double width, double scale) {
  return sweptGeometry(finishedTips(points, calmness, width, scale), _outOfWorkingSpace(scale));
}

FinishedFountainGeometry FinishedFountainGeometry::copiedHere() const {
  auto meshes = std::make_shared<std::vector<VertexMeshPtr>>();
  meshes->reserve(vertices->size());
  // Each mesh is copied itself; copying the pointers alone would go on sharing the meshes made by
  // the other thread.
  for (const VertexMeshPtr& mesh : *vertices) meshes->push_back(std::make_shared<VertexMesh>(*mesh));
  return {std::move(meshes), bounds};
}

void FountainStrokeGeometry::attachFinished(const StrokePointList& points, const QString& strokeKey, double calmness,
                                            double width, double scale, const FinishedFountainGeometry& geometry) {
  if (points.empty()) return;
  const QString geometryKeyOfStroke = geometryKey(strokeKey, width, scale, calmness);
  const QString vertices = verticesKey(geometryKeyOfStroke, true);
  // Goes the same way as a computed result, so opaque vertices attached earlier under another key
  // move to the variants.
  attachFinal(points, geometryKeyOfStroke, vertices, true, geometry.vertices, geometry.bounds);
  if (completedMeshCapture) completedMeshCapture(points, vertices, geometry.vertices, geometry.bounds);
}

bool FountainStrokeGeometry::hasFinishedVertices(const QString& strokeKey, const StrokePointList& points,
                                                 double calmness, double width, double scale) {
  // Most lists asked about have nothing attached: no key is made for them.
  return !points.empty() && points.findAttachment<FinalFountainResults>() &&
         attachedOpaque(points, verticesKey(geometryKey(strokeKey, width, scale, calmness), true)) != nullptr;
}

QRectF FountainStrokeGeometry::bounds(const QString& strokeKey, const StrokePointList& points, double calmness,
                                      double width, double scale) {
  if (points.empty()) return {};
  const QString geometry = geometryKey(strokeKey, width, scale, calmness);
  if (auto* attached = points.findAttachment<FinalFountainResults>()) {
    if (attached->bounds && attached->bounds->record.matches(geometry, points)) return attached->bounds->rect;
  }
  // The outline is read from _lastPolygons right after the build. Only the bounds are attached
  // then; vertices already attached stay as they are.
  build(strokeKey, points, calmness, width, scale);
  const QRectF rect = polygonBounds(_lastPolygons->polygons, _outOfWorkingSpace(scale));
  points.attachment<FinalFountainResults>().bounds = FinalBounds{MatchRecord::of(geometry, points), rect};
  return rect;
}

VertexMeshList FountainStrokeGeometry::restoreCompletedMesh(const StrokePointList& points, const QString& verticesKey,
                                                            std::vector<OutlineContours> outlines,
                                                            const QRectF& bounds) {
  auto restored = std::make_shared<std::vector<VertexMeshPtr>>();
  restored->reserve(outlines.size());
  for (OutlineContours& outline : outlines) {
    // Every outline and the key are checked before anything is attached, so an exception leaves
    // the point list's results untouched.
    if (!outline.isWellFormed()) {
      throw std::invalid_argument("an outline needs x, y pairs and contour ends that rise to the point count");
    }
    restored->push_back(std::make_shared<VertexMesh>(std::move(outline)));
  }
  // The geometry key is what stands before the last colon: "a:b:c" yields "a:b". The bounds must
  // be stored under it for bounds() to find them.
  const qsizetype colon = verticesKey.lastIndexOf(u':');
  if (colon < 0) throw std::out_of_range("vertices key without ':'");
  if (points.empty()) return restored;
  FinalFountainResults& results = points.attachment<FinalFountainResults>();
  setVertices(results, {MatchRecord::of(verticesKey, points), restored, true});
  results.bounds = FinalBounds{MatchRecord::of(verticesKey.left(colon), points), bounds};
  return restored;
}

void FountainStrokeGeometry::reuseCompletedGeometry(const StrokePointList& oldPoints, const QString& oldStrokeKey,
                                                    const StrokePointList& newPoints, const QString& newStrokeKey) {
  const FinalFountainResults* old = oldPoints.findAttachment<FinalFountainResults>();
  if (oldPoints.empty() || oldPoints.size() != newPoints.size() || !old) return;
  if (!old->vertices && !old->bounds && old->opaqueVariants.empty()) return;
  // Two different lists are compared point by point, as equal counts and ends would not prove that
  // the old geometry fits the new points.
  if (&oldPoints != &newPoints && oldPoints.points() != newPoints.points()) return;

  // With the colon in the prefix, the stroke key "s1" does not also claim the keys of "s10".
  const QString prefix = oldStrokeKey + u':';
  auto carried = [&](const MatchRecord& record) {
    // The record's key is compared with itself here, so the call tests just the count and the end
    // points against the old list as it is now.
    return record.key.startsWith(prefix) && record.matches(record.key, oldPoints);
  };
  std::optional<FinalVertices> vertices;
  if (old->vertices && carried(old->vertices->record)) {
    const QString key = rewritten(old->vertices->record.key, prefix, newStrokeKey);
    vertices = FinalVertices{MatchRecord::of(key, newPoints), old->vertices->vertices, old->vertices->opaque};
  }
  std::optional<FinalBounds> bounds;
  if (old->bounds && carried(old->bounds->record)) {
    const QString key = rewritten(old->bounds->record.key, prefix, newStrokeKey);
    bounds = FinalBounds{MatchRecord::of(key, newPoints), old->bounds->rect};
  }
  InsertionOrderedMap<QString, FinalVertices> variants;
  // Going from the oldest to the newest and inserting each as the newest keeps the order of
  // eviction.
  for (const auto& [key, variant] : old->opaqueVariants) {
    if (!carried(variant.record)) continue;
    const QString newKey = rewritten(key, prefix, newStrokeKey);
    variants.insertNewest(newKey, {MatchRecord::of(newKey, newPoints), variant.vertices, true});
  }

  // Both lists may be the same object, and the target is then the very record that was read. That
  // is why everything is gathered in locals before the first write.
  FinalFountainResults& target = newPoints.attachment<FinalFountainResults>();
  // Whatever was not carried over leaves the target's own result in place.
  if (vertices) target.vertices = std::move(vertices);
  if (bounds) target.bounds = std::move(bounds);
  if (!variants.empty()) target.opaqueVariants = std::move(variants);
}
