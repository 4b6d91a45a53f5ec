/*
 * Draws a canvas scene from back to front: the background in view coordinates first, then the
 * scene's contents with the view matrix set on the painter. Stored positions are canvas
 * millimetres; adding the scene offset gives the scene coordinates that the matrix expects, and
 * the visible rectangle is found by going the other way. That rectangle is reported to the host
 * and then used to leave out strokes that are out of view. The object keeps no state between
 * paints apart from its fields; a box cache can be lent by the host.
 */
#include "pages/review/review_infinite_canvas_painter.h"

#include "folira/drawpath/stroke_renderer.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "pages/review/review_scene_painting.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "folira/drawpath/stroke_point_list.h"
#include "utils/draw_path_info_of.h"

#include <QPainter>

#include <cmath>

namespace {

const QPointF kScene(ReviewInfiniteCanvasPainter::sceneOffset, ReviewInfiniteCanvasPainter::sceneOffset);

}  // namespace

// Maps the view's rectangle back through the matrix, then takes the scene offset off. If the
// matrix removes the offset and scales by 0.5, a 100 × 50 view shows canvas (0, 0) to (200, 100).
// The matrix must be invertible, since QTransform::inverted() returns the identity for a singular
// one.
QRectF ReviewInfiniteCanvasPainter::visibleCanvasRect(QSize size, const QTransform& matrix) {
  return matrix.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size))).translated(-kScene);
}

void ReviewInfiniteCanvasPainter::paint(QPainter& canvas, QSize size, const QTransform& matrix) const {
  const QRectF visible = visibleCanvasRect(size, matrix);
  // Called before the preview is tested, so the host learns the viewport even while there is
  // nothing to show.
  if (_fields.onViewportChanged) _fields.onViewportChanged(visible);
  _paintBackground(canvas, size, matrix);
  if (!_fields.preview) return;
  canvas.save();
  // Passing true combines the matrix with the transform already on the painter. A caller that has
  // moved the painter to a box, as the mind map does, keeps that shift.
  canvas.setWorldTransform(matrix, true);
  _paintExtractHighlights(canvas, false);
  _paintDrawPaths(canvas, visible);
  _paintObjects(canvas);
  _paintTapes(canvas);
  _paintExtractHighlights(canvas, true);
  canvas.restore();
}

void ReviewInfiniteCanvasPainter::_paintBackground(QPainter& canvas, QSize size, const QTransform& matrix) const {
  canvas.fillRect(QRect(QPoint(0, 0), size), _fields.backgroundColor);
  if (!_fields.preview) return;
  const auto style = _fields.preview->scene.backgroundStyle;
  if (style == InfiniteCanvasBackgroundStyle::pureWhite) return;
  // One spacing is added on every side so that dots centred just outside the view still show their
  // inner part and grid lines run past the edges.
  const QRectF shown = visibleCanvasRect(size, matrix).adjusted(-backgroundSpacing, -backgroundSpacing,
                                                                backgroundSpacing, backgroundSpacing);
  const double step = backgroundSpacing;
  // Rounding down to a multiple of the spacing ties the pattern to the canvas origin, so it moves
  // with the content during a pan. With a left edge at -50 the first line is at -96, not -48.
  const double firstX = std::floor(shown.left() / step) * step;
  const double firstY = std::floor(shown.top() / step) * step;
  auto toView = [&](double x, double y) { return matrix.map(QPointF(x, y) + kScene); };
  canvas.save();
  if (style == InfiniteCanvasBackgroundStyle::squareGrid) {
    // Points are mapped to the view before drawing, so the pen does not widen with the matrix's
    // zoom; without antialiasing the thin lines stay sharp.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(QColor::fromRgba(gridColor), 1));
    for (double x = firstX; x <= shown.right(); x += step) canvas.drawLine(toView(x, shown.top()), toView(x, shown.bottom()));
    for (double y = firstY; y <= shown.bottom(); y += step) canvas.drawLine(toView(shown.left(), y), toView(shown.right(), y));
  } else {
    // Dots grow and shrink with the zoom but stop at a radius of 0.4, so they do not vanish: at
    // zoom 0.25 the computed 0.3 becomes 0.4.
    const double radius = std::max(1.2 * PanZoomSurface::zoomOf(matrix), 0.4);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(dotColor));
    for (double x = firstX; x <= shown.right(); x += step)
      for (double y = firstY; y <= shown.bottom(); y += step) canvas.drawEllipse(toView(x, y), radius, radius);
  }
  canvas.restore();
}

void ReviewInfiniteCanvasPainter::_paintExtractHighlights(QPainter& canvas, bool selected) const {
  for (const ReviewDocumentExtractPreview& extract : _fields.preview->scene.extracts) {
    // isAnchor sends a rectangle extract to exactly one of the two passes, below the ink or above
    // the tapes. Other extract types are not drawn.
    if (extract.isAnchor != selected || extract.type != EPickType::rectangleExtract) continue;
    for (const RectExtractData& data : extract.rectExtractData)
      for (const RectExtractPos& pos : data.rect)
        ExtractHighlightPainter::drawRectHighlight(canvas, QRectF(pos.offset + kScene, QSizeF(pos.width, pos.height)),
                                                   QColor::fromRgba(extract.color), extract.displayStyle, std::nullopt,
                                                   _fields.darkMode, false, selected ? 1.5 : 1.25);
  }
}

void ReviewInfiniteCanvasPainter::_paintDrawPaths(QPainter& canvas, const QRectF& visible) const {
  std::unordered_map<const StrokePointList*, QRectF> ownBounds;
  // With a map from the host the boxes last from paint to paint; otherwise a local map serves this
  // paint alone. The key is the point list's address, so the host must not keep an entry after its
  // list has changed or been destroyed.
  auto& bounds = _fields.strokeBounds ? *_fields.strokeBounds : ownBounds;
  const DrawPathInfoHost host{.invertCanvasColors = _fields.invertCanvasColors, .originShift = kScene};
  std::vector<DrawPathInfo> strokes;
  for (const ReviewDocumentLayerPreview& layer : _fields.preview->scene.layers) {
    for (const ReviewDocumentDrawPathPreview& path : layer.drawPaths) {
      const auto& points = path.stroke->pointList();
      if (points->empty()) continue;
      // The cached box leaves out the page offset, which is added below, so moving a stroke does
      // not make its entry stale.
      auto box = bounds.find(points.get());
      if (box == bounds.end()) box = bounds.emplace(points.get(), points->extent().box).first;
      // Pressure can widen ink to twice its base width on either side.
      const double reach = 2 * path.stroke->baseStrokeWidth;
      const QRectF ink = box->second.translated(path.stroke->offsetXOfPage, path.stroke->offsetYOfPage)
                             .adjusted(-reach, -reach, reach, reach);
      // The test is done in plain canvas millimetres, like the visible rectangle; the scene offset
      // reaches the strokes through the host's originShift instead.
      if (ink.intersects(visible)) strokes.push_back(drawPathInfoOf(*path.stroke, host));
    }
  }
  if (!strokes.empty())
    StrokeRenderer().renderStrokes(canvas, strokes,
                                   {.cacheStableStrokeBatch = !_fields.deferGeometry,
                                    .darkMode = _fields.darkMode,
                                    .deferFountainGeometry = _fields.deferGeometry,
                                    .deferSegmentGeometry = _fields.deferGeometry});
}

void ReviewInfiniteCanvasPainter::_paintObjects(QPainter& canvas) const {
  for (const ReviewDocumentLayerPreview& layer : _fields.preview->scene.layers)
    for (const ReviewDocumentDrawObjectPreview& object : layer.drawObjects)
      ReviewScenePainting::paintDrawObject(canvas, object, kScene, _fields.invertCanvasColors,
                                           _fields.studySetDirectory, _fields.onImageLoaded);
}

void ReviewInfiniteCanvasPainter::_paintTapes(QPainter& canvas) const {
  for (const ReviewDocumentLayerPreview& layer : _fields.preview->scene.layers)
    for (const ReviewDocumentTapePreview& tape : layer.tapes)
      ReviewScenePainting::paintTapeOutline(canvas, tape.start + kScene, tape.end + kScene, tape.width, 1.0);
}

// Previews are compared by pointer, so a change made inside the same preview needs a new revision
// to be noticed. The callbacks, the lent box map and deferGeometry are not compared.
bool ReviewInfiniteCanvasPainter::shouldRepaint(const ReviewInfiniteCanvasPainter& old) const {
  return old._fields.preview != _fields.preview || old._fields.studySetDirectory != _fields.studySetDirectory ||
         old._fields.revision != _fields.revision || old._fields.invertCanvasColors != _fields.invertCanvasColors ||
         old._fields.darkMode != _fields.darkMode || old._fields.backgroundColor != _fields.backgroundColor;
}
