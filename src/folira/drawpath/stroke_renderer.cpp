#include "folira/drawpath/stroke_renderer.h"

#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/laid_stroke_count.h"
#include "folira/drawpath/lru_cache.h"
#include "folira/drawpath/marker_blend.h"
#include "folira/drawpath/mesh_raster_cache.h"
#include "folira/drawpath/number_text.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "folira/drawpath/stroke_geometry_generator.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace {

constexpr std::size_t kPreviewPointLimit = 16;
// Device pixels below which a stand-in is drawn one pixel wide.
constexpr double kThinStandInPixels = 3;

LruCache<QString, QPainterPath>& _makerPathCache() {
  static LruCache<QString, QPainterPath> cache(10000);
  return cache;
}

QString _createRenderedPathKey(const DrawPathInfo& stroke) {
  return stroke.id() + u'_' + QString::number(stroke.version()) + u'_' + numberText(stroke.offset().x()) + u',' +
         numberText(stroke.offset().y()) + u'_' + numberText(stroke.width());
}

QPainterPath polyline(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  QPainterPath path(QPointF(points[0].x, points[0].y) + stroke.offset());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(QPointF(points[i].x, points[i].y) + stroke.offset());
  return path;
}

CanvasPaint _createOrthogonalMarkerAreaPaint(const DrawPathInfo& stroke, bool darkMode) {
  CanvasPaint paint;
  paint.brush = QBrush(stroke.color());
  paint.compositionMode = markerBlend(darkMode);
  return paint;
}

InkShape markerShape(const DrawPathInfo& stroke, bool darkMode) {
  const QString key = _createRenderedPathKey(stroke);
  const std::optional<QPainterPath> area = StrokeRenderer::createOrthogonalMarkerAreaPath(stroke);
  InkShape shape;
  if (auto cached = _makerPathCache().get(key)) {
    shape.path = *cached;
  } else {
    shape.path = area ? *area : polyline(stroke);
    _makerPathCache().set(key, shape.path);
  }
  shape.paint =
      area ? _createOrthogonalMarkerAreaPaint(stroke, darkMode) : StrokeRenderer::createMarkerPaint(stroke, darkMode);
  return shape;
}

// A copy that shares no data with the path.
QPainterPath ownCopy(const QPainterPath& path) {
  QPainterPath copy;
  copy.setFillRule(path.fillRule());
  copy.addPath(path);
  return copy;
}

// Whether the joins of an outline's contours into one polygon cancel out
// where the painter lays it: antialiased coverage, summed edge by edge,
// through a transform that keeps the axes.
bool laysJoinedContoursExactly(const QPainter& canvas) {
  return canvas.testRenderHint(QPainter::Antialiasing) && canvas.combinedTransform().type() <= QTransform::TxScale;
}

// An outline filled as a polygon: the raster engine lays the same pixels as
// for its path, without the path's making and its conversion back to
// points. Shapes drawn with the painter's pen and brush set their own, and
// the shapes of a page are mostly of one colour: the pen and brush are left
// as the fill wants them, set only when they differ. An outline of more
// contours that cannot be joined goes into a path the thread keeps, whose
// memory serves the next one.
void fillOutline(QPainter& canvas, const OutlineContours& outline, const QColor& color) {
  thread_local std::vector<QPointF> points;
  const bool several = outline.ends().size() > 1;
  if (several && !(laysJoinedContoursExactly(canvas) && outline.joinedPolygonInto(points))) {
    thread_local QPainterPath path;
    outline.pathInto(path);
    canvas.fillPath(path, color);
    return;
  }
  if (!several) outline.pointsInto(points);
  if (canvas.pen().style() != Qt::NoPen) canvas.setPen(Qt::NoPen);
  if (canvas.brush().style() != Qt::SolidPattern || canvas.brush().color() != color) canvas.setBrush(color);
  canvas.drawPolygon(points.data(), int(points.size()), Qt::WindingFill);
}

// Fills the parts of the meshes in order, in the paint colour when one is
// given, else in each part's own colour. Neighbouring parts of one
// translucent colour are filled as one path, so that where they meet or
// overlap the colour is laid once; opaque parts are filled one by one, which
// the raster engine does fastest.
void fillMeshes(QPainter& canvas, const std::vector<VertexMeshPtr>& meshes, const std::optional<QColor>& paintColor,
                bool ownPaths) {
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPainterPath pending;
  QColor pendingColor;
  auto flush = [&] {
    if (!pending.isEmpty()) canvas.fillPath(pending, pendingColor);
    pending = QPainterPath();
  };
  for (const VertexMeshPtr& mesh : meshes) {
    const OutlineContours& outline = mesh->outline();
    if (paintColor && paintColor->alpha() == 255 && !outline.ends().empty()) {
      flush();
      fillOutline(canvas, outline, *paintColor);
      continue;
    }
    for (const ColouredPath& part : mesh->fill()) {
      const QColor color = paintColor ? *paintColor : QColor::fromRgba(part.argb);
      if (color.alpha() == 255) {
        flush();
        // An outline's path is made anew for each fill: no other thread has it.
        canvas.fillPath(ownPaths && outline.ends().empty() ? ownCopy(part.path) : part.path, color);
        continue;
      }
      if (color != pendingColor) flush();
      if (pending.isEmpty()) pending.setFillRule(Qt::WindingFill);
      pending.addPath(part.path);
      pendingColor = color;
    }
  }
  flush();
}

// Fills kept with their meshes are built before shapes go to workers; a
// finished mesh makes its path anew each time and keeps none.
void buildFills(const VertexMeshList& meshes) {
  for (const VertexMeshPtr& mesh : *meshes) {
    if (mesh->outline().ends().empty()) mesh->fill();
  }
}

InkShape meshShape(VertexMeshList meshes, std::optional<QColor> colour, QPointF offset, bool changing) {
  buildFills(meshes);
  return {std::move(meshes), std::move(colour), offset, {}, {}, changing, {}};
}

std::vector<StrokePoint> thinnedPoints(const StrokePointList& points) {
  const std::size_t n = points.size();
  const std::size_t step = std::max<std::size_t>(1, (n - 1) / 15);
  std::vector<StrokePoint> kept;
  kept.reserve(n / step + 2);
  for (std::size_t i = 0; i < n; i += step) kept.push_back(points[i]);
  if ((n - 1) % step != 0) kept.push_back(points.back());
  return kept;
}

void layStandIn(QPainter& canvas, const InkShape& shape) {
  const std::vector<StrokePoint> kept = thinnedPoints(*shape.standInPoints);
  double pressure = 0;
  QPainterPath path(QPointF(kept[0].x, kept[0].y) + shape.offset);
  for (const StrokePoint& p : kept) {
    path.lineTo(QPointF(p.x, p.y) + shape.offset);
    pressure += p.pressure;
  }
  CanvasPaint paint = shape.paint;
  paint.pen.setWidthF(paint.pen.widthF() * pressure / double(kept.size()));
  // Lines a few device pixels wide are drawn as lines of one pixel, which
  // the raster engine draws without outlining them first: a page of
  // stand-ins shows many times sooner.
  if (paint.pen.widthF() * std::sqrt(std::abs(canvas.deviceTransform().determinant())) < kThinStandInPixels) {
    paint.pen.setCosmetic(true);
    paint.pen.setWidthF(1);
  }
  paint.applyTo(canvas);
  canvas.drawPath(path);
}

// Ink that is drawn again unchanged goes through the raster cache on pixel
// devices; ink that changes every frame, and vector output, is filled. With
// ownPaths, as on a worker, everything is filled from copies of the paths.
void layShape(QPainter& canvas, const InkShape& shape, const std::optional<QRectF>& visibleDeviceRect, bool ownPaths) {
  if (shape.standInPoints) {
    layStandIn(canvas, shape);
    return;
  }
  if (!shape.meshes) {
    shape.paint.applyTo(canvas);
    canvas.drawPath(ownPaths ? ownCopy(shape.path) : shape.path);
    return;
  }
  if (shape.meshes->empty()) return;
  const QTransform world = canvas.worldTransform();
  canvas.translate(shape.offset);
  const auto fill = [&](QPainter& painter) { fillMeshes(painter, *shape.meshes, shape.meshColour, ownPaths); };
  if (shape.changing || !visibleDeviceRect || ownPaths) {
    fill(canvas);
  } else {
    const std::optional<QRgb> colour =
        shape.meshColour ? std::optional<QRgb>(shape.meshColour->rgba()) : std::nullopt;
    MeshRasterCache::instance().draw(canvas, *visibleDeviceRect, shape.meshes, colour, fill);
  }
  canvas.setWorldTransform(world);
}

// The key is made once: a tile of thousands of strokes made it twice for
// each. Most point lists of a page just opened have nothing attached: no
// key is made for them.
InkShape fountainShape(const DrawPathInfo& stroke, const StrokeRenderOptions& options) {
  const StrokePointList& points = *stroke.points();
  const bool deferred = options.deferFountainGeometry && !stroke.isLive();
  const QString key = deferred && !points.hasAttachments() ? QString() : StrokeRenderer::fountainKey(stroke);
  if (deferred && (key.isNull() || !FountainStrokeGeometry::hasFinishedVertices(key, points, stroke.traceCalmness(),
                                                                                 stroke.width(), stroke.scale()))) {
    FountainGeometryLoader::instance().request(stroke);
    return StrokeRenderer::standInOf(stroke);
  }
  const VertexMeshList meshes = FountainStrokeGeometry::buildVertices(
      key, points, stroke.traceCalmness(), stroke.width(), stroke.scale(),
      {.opaque = true, .preview = stroke.isLive(), .realPointCount = stroke.realPointCount()});
  return meshShape(meshes, stroke.color(), stroke.offset(), stroke.isLive());
}

DrawPathInfo thinnedForPreview(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  if (stroke.strokeAlgorithmVersion() <= 0 || points.size() <= kPreviewPointLimit) return stroke;
  DrawPathInfo::Fields fields = stroke.fields();
  fields.points = StrokePointList::make(thinnedPoints(points));
  fields.strokeAlgorithmVersion = 0;
  fields.traceCalmness = 0.3;
  fields.scale = 1;
  fields.isLive = false;
  fields.realPointCount = std::nullopt;
  return DrawPathInfo(std::move(fields));
}

std::vector<InkShape> segmentRunShapes(const std::vector<DrawPathInfo>& strokes,
                                       const std::vector<StrokeGeometryGenerator::FinishedPtr>& kept,
                                       std::optional<double> piecesPixelsPerUnit) {
  std::vector<InkShape> shapes;
  for (auto& [colour, meshes] : StrokeGeometryGenerator::finishedOutlinesByColour(strokes, kept, piecesPixelsPerUnit))
    shapes.push_back(meshShape(std::move(meshes), QColor::fromRgba(colour), {}, true));
  return shapes;
}

}  // namespace

std::vector<InkShape> StrokeRenderer::finishedSegmentShapes(
    const std::vector<DrawPathInfo>& strokes, const std::vector<StrokeGeometryGenerator::FinishedPtr>& kept,
    double pixelsPerUnit) {
  return segmentRunShapes(strokes, kept, pixelsPerUnit);
}

std::vector<InkShape> StrokeRenderer::shapesOf(const std::vector<DrawPathInfo>& strokes,
                                               const StrokeRenderOptions& options) const {
  std::vector<InkShape> shapes;
  std::vector<const DrawPathInfo*> fountains;
  std::vector<DrawPathInfo> segments;
  // Beside each segment, its geometry when it was looked up already.
  std::vector<StrokeGeometryGenerator::FinishedPtr> keptSegments;
  std::vector<std::pair<const DrawPathInfo*, QString>> deferredSegments;
  std::vector<const DrawPathInfo*> liveSegments;
  SegmentGeometryLoader& loader = SegmentGeometryLoader::instance();
  for (const DrawPathInfo& stroke : strokes) {
    if (stroke.points()->empty()) continue;
    if (stroke.isMarker()) {
      shapes.push_back(markerShape(stroke, options.darkMode));
    } else if (stroke.strokeAlgorithmVersion() >= 1) {
      fountains.push_back(&stroke);
    } else if (stroke.isLive()) {
      liveSegments.push_back(&stroke);
    } else if (!options.deferSegmentGeometry) {
      segments.push_back(stroke);
      keptSegments.push_back(nullptr);
    } else {
      // One key per stroke and paint: a paint of thousands of strokes made
      // it three times for each.
      QString key = StrokeGeometryGenerator::finishedKey(stroke);
      StrokeGeometryGenerator::FinishedPtr kept = StrokeGeometryGenerator::keptFinished(key);
      if (kept || loader.deliveredBefore(key)) {
        segments.push_back(stroke);
        keptSegments.push_back(std::move(kept));
      } else {
        deferredSegments.emplace_back(&stroke, std::move(key));
      }
    }
  }
  for (const DrawPathInfo* fountain : fountains) shapes.push_back(fountainShape(*fountain, options));
  const std::optional<double> piecesPixelsPerUnit =
      options.deferSegmentGeometry ? options.piecesPixelsPerUnit : std::nullopt;
  // Packing a batch builds the outlines of all its strokes.
  const bool laysPieces = piecesPixelsPerUnit && std::ranges::find(keptSegments, nullptr) != keptSegments.end();
  if (options.cacheStableStrokeBatch && !laysPieces) {
    // Only a stable batch keeps its mesh list from one paint to the next.
    if (!segments.empty())
      shapes.push_back(
          meshShape(StrokeGeometryGenerator::generateAllStrokesVertices(segments, true), std::nullopt, {}, false));
  } else {
    // Packing a batch that is drawn once would cost more than filling the
    // kept outlines as they are.
    std::ranges::move(segmentRunShapes(segments, keptSegments, piecesPixelsPerUnit), std::back_inserter(shapes));
  }
  for (auto& [deferred, key] : deferredSegments) {
    loader.request(*deferred, std::move(key));
    shapes.push_back(standInOf(*deferred));
  }
  for (const DrawPathInfo* live : liveSegments) {
    shapes.push_back(meshShape(StrokeGeometryGenerator::generateLiveStrokeVertices(*live), std::nullopt, {}, true));
  }
  return shapes;
}

bool StrokeRenderer::renderStrokes(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                                   const StrokeRenderOptions& options) const {
  if (strokes.empty()) return true;
  countLaidStrokes(qint64(strokes.size()));
  bool saved = false;
  try {
    const std::vector<InkShape> shapes = shapesOf(strokes, options);
    canvas.save();
    saved = true;
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::optional<QRectF> visible =
        options.rasterCache ? MeshRasterCache::visibleDeviceRect(canvas) : std::nullopt;
    for (const InkShape& shape : shapes) layShape(canvas, shape, visible, false);
  } catch (const std::bad_alloc&) {
    if (saved) canvas.restore();
    return false;
  }
  canvas.restore();
  return true;
}

InkShape StrokeRenderer::finishedFountainShape(const DrawPathInfo& stroke, const VertexMeshList& meshes) {
  return meshShape(meshes, stroke.color(), stroke.offset(), false);
}

// Most point lists of a page just opened have nothing attached: no key is
// made for them.
bool StrokeRenderer::hasFinishedFountainGeometry(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  return points.hasAttachments() &&
         FountainStrokeGeometry::hasFinishedVertices(fountainKey(stroke), points, stroke.traceCalmness(),
                                                     stroke.width(), stroke.scale());
}

// A polyline of the thinned points at the mean width, made when it is laid.
InkShape StrokeRenderer::standInOf(const DrawPathInfo& stroke) {
  InkShape shape;
  shape.offset = stroke.offset();
  shape.standInPoints = stroke.points();
  shape.paint.pen = QPen(stroke.color(), stroke.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return shape;
}

InkShape StrokeRenderer::finishedSegmentShape(std::span<const StrokePoint> points, QPointF offset, double width,
                                              QRgb colour) {
  return meshShape(StrokeGeometryGenerator::buildFinished(points, offset, width, colour), QColor::fromRgba(colour), {},
                   false);
}

void StrokeRenderer::paintShapes(QPainter& canvas, const std::vector<InkShapePtr>& shapes) {
  countLaidStrokes(qint64(shapes.size()));
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const InkShapePtr& shape : shapes) layShape(canvas, *shape, std::nullopt, true);
  canvas.restore();
}

bool StrokeRenderer::renderFastPreview(QPainter& canvas, const std::vector<DrawPathInfo>& strokes, bool darkMode,
                                       bool deferSegmentGeometry, std::optional<double> piecesPixelsPerUnit) const {
  std::vector<DrawPathInfo> preview;
  try {
    preview.reserve(strokes.size());
    for (const DrawPathInfo& stroke : strokes) preview.push_back(thinnedForPreview(stroke));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return renderStrokes(canvas, preview,
                       {.darkMode = darkMode, .deferSegmentGeometry = deferSegmentGeometry,
                        .piecesPixelsPerUnit = piecesPixelsPerUnit});
}

CanvasPaint StrokeRenderer::createMarkerPaint(const DrawPathInfo& stroke, bool darkMode) {
  CanvasPaint paint;
  paint.pen = QPen(stroke.color(), stroke.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  paint.compositionMode = markerBlend(darkMode);
  return paint;
}

std::optional<QPainterPath> StrokeRenderer::createOrthogonalMarkerAreaPath(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  const double width = stroke.width();
  if (!stroke.isMarker() || points.empty() || !std::isfinite(width) || width <= 0) return std::nullopt;
  const double h = width / 2;
  QPainterPath path;
  if (points.size() == 1) {
    path.addEllipse(QPointF(points[0].x, points[0].y) + stroke.offset(), h, h);
    return path;
  }
  const StrokePoint& first = points.front();
  bool vertical = true;
  bool horizontal = true;
  double left = first.x, right = first.x, top = first.y, bottom = first.y;
  for (const StrokePoint& p : points.points()) {
    vertical = vertical && std::abs(p.x - first.x) <= 1e-6;
    horizontal = horizontal && std::abs(p.y - first.y) <= 1e-6;
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  if (!vertical && !horizontal) return std::nullopt;
  const QRectF box = QRectF(QPointF(left, top), QPointF(right, bottom)).translated(stroke.offset());
  path.addRoundedRect(box.adjusted(-h, -h, h, h), h, h);
  return path;
}

QString StrokeRenderer::fountainKey(const DrawPathInfo& stroke) {
  return stroke.isLive() ? stroke.id() : stroke.id() + u':' + QString::number(stroke.version());
}

QRectF StrokeRenderer::inkBounds(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  if (points.empty()) return {};
  const StrokePointList::Extent extent = points.extent();
  // Twice the widest tip: a fountain tip stretches along the motion.
  const double margin = std::isfinite(stroke.width()) ? 2 * std::abs(stroke.width()) * extent.peakPressure : 0;
  return extent.box.adjusted(-margin, -margin, margin, margin)
      .translated(stroke.offset());
}
