#include "folira/drawpath/stroke_renderer.h"

#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/lru_cache.h"
#include "folira/drawpath/mesh_raster_cache.h"
#include "folira/drawpath/number_text.h"
#include "folira/drawpath/stroke_geometry_generator.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr std::size_t kPreviewPointLimit = 16;

LruCache<QString, QPainterPath>& _makerPathCache() {
  static LruCache<QString, QPainterPath> cache(10000);
  return cache;
}

QPainter::CompositionMode markerBlend(bool darkMode) {
  return darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
}

QString _createPathKey(const DrawPathInfo& stroke) {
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

void drawMarker(QPainter& canvas, const DrawPathInfo& stroke, bool darkMode) {
  if (stroke.points()->empty()) return;
  const QString key = _createPathKey(stroke);
  const std::optional<QPainterPath> area = StrokeRenderer::createOrthogonalMarkerAreaPath(stroke);
  QPainterPath path;
  if (auto cached = _makerPathCache().get(key)) {
    path = *cached;
  } else {
    path = area ? *area : polyline(stroke);
    _makerPathCache().set(key, path);
  }
  const CanvasPaint paint =
      area ? _createOrthogonalMarkerAreaPaint(stroke, darkMode) : StrokeRenderer::createMarkerPaint(stroke, darkMode);
  paint.applyTo(canvas);
  canvas.drawPath(path);
}

// Fills the parts of the meshes in order, in the paint colour when one is
// given, else in each part's own colour. Neighbouring parts of one
// translucent colour are filled as one path, so that where they meet or
// overlap the colour is laid once; opaque parts are filled one by one, which
// the raster engine does fastest.
void fillMeshes(QPainter& canvas, const std::vector<VertexMeshPtr>& meshes, const std::optional<QColor>& paintColor) {
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPainterPath pending;
  QColor pendingColor;
  auto flush = [&] {
    if (!pending.isEmpty()) canvas.fillPath(pending, pendingColor);
    pending = QPainterPath();
  };
  for (const VertexMeshPtr& mesh : meshes) {
    for (const ColouredPath& part : mesh->fill()) {
      const QColor color = paintColor ? *paintColor : QColor::fromRgba(part.argb);
      if (color.alpha() == 255) {
        flush();
        canvas.fillPath(part.path, color);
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

// Ink that is drawn again unchanged goes through the raster cache on pixel
// devices; ink that changes every frame, and vector output, is filled.
void drawMeshes(QPainter& canvas, const std::optional<QRectF>& visibleDeviceRect, const VertexMeshList& meshes,
                const std::optional<QColor>& paintColor, bool unchanging) {
  const auto fill = [&](QPainter& painter) { fillMeshes(painter, *meshes, paintColor); };
  if (!unchanging || !visibleDeviceRect) {
    fill(canvas);
    return;
  }
  const std::optional<QRgb> colour = paintColor ? std::optional<QRgb>(paintColor->rgba()) : std::nullopt;
  MeshRasterCache::instance().draw(canvas, *visibleDeviceRect, meshes, colour, fill);
}

void drawFountain(QPainter& canvas, const DrawPathInfo& stroke, const std::optional<QRectF>& visibleDeviceRect) {
  const QString key = stroke.isLive() ? stroke.id() : stroke.id() + u':' + QString::number(stroke.version());
  const VertexMeshList meshes = FountainStrokeGeometry::buildVertices(
      key, *stroke.points(), stroke.traceCalmness(), stroke.width(), stroke.scale(),
      {.opaque = true, .preview = stroke.isLive(), .realPointCount = stroke.realPointCount()});
  if (meshes->empty()) return;
  const QTransform world = canvas.worldTransform();
  canvas.translate(stroke.offset());
  drawMeshes(canvas, visibleDeviceRect, meshes, stroke.color(), !stroke.isLive());
  canvas.setWorldTransform(world);
}

DrawPathInfo thinnedForPreview(const DrawPathInfo& stroke) {
  const StrokePointList& points = *stroke.points();
  const std::size_t n = points.size();
  if (stroke.strokeAlgorithmVersion() <= 0 || n <= kPreviewPointLimit) return stroke;
  const std::size_t step = std::max<std::size_t>(1, (n - 1) / 15);
  std::vector<StrokePoint> kept;
  for (std::size_t i = 0; i < n; i += step) kept.push_back(points[i]);
  if ((n - 1) % step != 0) kept.push_back(points.back());
  DrawPathInfo::Fields fields = stroke.fields();
  fields.points = StrokePointList::make(std::move(kept));
  fields.strokeAlgorithmVersion = 0;
  fields.traceCalmness = 0.3;
  fields.scale = 1;
  fields.isLive = false;
  fields.realPointCount = std::nullopt;
  return DrawPathInfo(std::move(fields));
}

}  // namespace

void StrokeRenderer::renderStrokes(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                                   const StrokeRenderOptions& options) const {
  if (strokes.empty()) return;
  std::vector<const DrawPathInfo*> markers;
  std::vector<const DrawPathInfo*> fountains;
  std::vector<DrawPathInfo> segments;
  std::vector<const DrawPathInfo*> liveSegments;
  for (const DrawPathInfo& stroke : strokes) {
    if (stroke.isMarker()) {
      markers.push_back(&stroke);
    } else if (stroke.strokeAlgorithmVersion() >= 1) {
      fountains.push_back(&stroke);
    } else if (stroke.isLive()) {
      liveSegments.push_back(&stroke);
    } else {
      segments.push_back(stroke);
    }
  }
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  const std::optional<QRectF> visible = MeshRasterCache::visibleDeviceRect(canvas);
  for (const DrawPathInfo* marker : markers) drawMarker(canvas, *marker, options.darkMode);
  for (const DrawPathInfo* fountain : fountains) drawFountain(canvas, *fountain, visible);
  if (!segments.empty()) {
    // Only a stable batch keeps its mesh list from one paint to the next.
    drawMeshes(canvas, visible,
               StrokeGeometryGenerator::generateAllStrokesVertices(segments, options.cacheStableStrokeBatch),
               std::nullopt, options.cacheStableStrokeBatch);
  }
  for (const DrawPathInfo* live : liveSegments) {
    fillMeshes(canvas, *StrokeGeometryGenerator::generateLiveStrokeVertices(*live), std::nullopt);
  }
  canvas.restore();
}

void StrokeRenderer::renderFastPreview(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                                       bool darkMode) const {
  std::vector<DrawPathInfo> preview;
  preview.reserve(strokes.size());
  for (const DrawPathInfo& stroke : strokes) preview.push_back(thinnedForPreview(stroke));
  renderStrokes(canvas, preview, {.darkMode = darkMode});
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
