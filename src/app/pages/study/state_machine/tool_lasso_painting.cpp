/*
 * Paints what the lasso tool holds above a page: the selected items, the line of a running lasso
 * and the selection frame. While a gesture runs the items keep their stored coordinates, and the
 * painter is given a transform from the start frame to the live one. draw() decides by state and
 * page what shows, and the methods for items return early when the selection has none on that
 * page. Strokes are recorded into a picture per page and replayed until their signature changes;
 * objects, tapes and glyphs are painted anew each time.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "pages/study/beautified_glyph_painter.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "controllers/document_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/shared_viewer_of.h"
#include "utils/dashed_path.h"
#include "utils/draw_path_info_of.h"
#include "utils/pdf_ex_image_cache.h"
#include "utils/pdf_ex_text_cache.h"
#include "utils/stroke_bounds.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>

#include <cmath>

namespace {

// Alpha is the top byte, so both colours are opaque here; _drawLassoLine lowers the alpha on its
// own copy.
constexpr QRgb selectedTapeColor = 0xFF448AFF;
constexpr QRgb frameColor = 0xFF2196F3;

// Maps the frame at the gesture's start onto the live frame, so that items
// drawn at their stored places show where the running gesture puts them.
QTransform selectionTransform(const LassoToolData& data) {
  QTransform transform;
  // Both centres must be set before this is called; draw() tests them for all its callers.
  const QPointF c = *data.frame.center;
  const QPointF c0 = *data.startFrame.center;
  // Width alone gives the factor for both directions, so items keep their proportions. A start
  // width of 0 counts as a factor of 1 to avoid dividing by zero.
  const double scale = data.startFrame.width > 0 ? data.frame.width / data.startFrame.width : 1;
  // Qt applies the call written last to a point first: to the origin, scale, rotate, then to the
  // live centre. With start centre (100, 100), live centre (150, 100), factor 2 and no turn, (110,
  // 100) becomes (10, 0), then (20, 0), then (170, 100).
  transform.translate(c.x(), c.y());
  transform.rotateRadians(data.frame.angle - data.startFrame.angle);
  transform.scale(scale, scale);
  transform.translate(-c0.x(), -c0.y());
  return transform;
}

// Saves the canvas, applies the selection transform and restores it after paint.
void underTransform(QPainter& canvas, const LassoToolData& data, const std::function<void()>& paint) {
  canvas.save();
  // The true argument combines the transform with the painter's current one. Replacing it would
  // lose the place and zoom of the page.
  canvas.setTransform(selectionTransform(data), true);
  paint();
  canvas.restore();
}

// Lets a page without selected items of a kind leave before any painter state is saved or any
// cache is asked.
template <typename T, typename PageOf>
bool anyOnPage(const std::vector<T>& items, qint64 pageNumber, PageOf pageOf) {
  return std::any_of(items.begin(), items.end(), [&](const T& item) { return pageOf(item) == pageNumber; });
}

// Lists what the recorded picture depends on. The live frame is left out, so dragging, turning or
// resizing replays the old recording. Strokes of other pages are skipped, so a change to them does
// not cost this page a new one.
LassoStrokePreview::Signature signatureOf(const LassoToolData& data, qint64 pageNumber, const QRectF& pageRect,
                                          bool invertCanvasColors, bool darkMode) {
  LassoStrokePreview::Signature signature{pageRect, invertCanvasColors, darkMode, {}};
  for (const auto& stroke : data.selection.drawPaths) {
    if (stroke->pageNumber != pageNumber) continue;
    // The points are compared by the address of their list, not one by one, so a replaced list
    // counts as a change even if its points are equal.
    signature.strokes.push_back({stroke->id, stroke->lastUpdateTime.toMSecsSinceEpoch(), stroke->pointList().get(),
                                 QPointF(stroke->offsetXOfPage, stroke->offsetYOfPage), stroke->color, stroke->opacity,
                                 stroke->baseStrokeWidth});
  }
  return signature;
}

}  // namespace

void ToolLasso::draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString&,
                     PdfViewerController& controller, int viewportIndex, bool invertCanvasColors, bool darkMode) const {
  const LassoToolData* data = _data(viewportIndex);
  if (!data || !controller.isReady()) return;
  const qint64 pageNumber = storedPageNumberOf(page);
  // Items are hidden while text is edited, and they need both frame centres because
  // selectionTransform reads them without a test.
  const bool showsItems = data->state != LassoState::textEditing && data->frame.center && data->startFrame.center;
  if (showsItems) {
    _drawStrokes(canvas, pageRect, pageNumber, controller, *data, invertCanvasColors, darkMode);
    _drawObjects(canvas, pageNumber, controller, *data, invertCanvasColors);
    _drawTapes(canvas, pageNumber, controller, *data);
    _drawGlyphs(canvas, pageNumber, controller, *data, invertCanvasColors);
  }
  // Outside the items' condition, since a new lasso clears the frame and would otherwise not be
  // seen.
  _drawLassoLine(canvas, controller, *data);
  // The frame shows on one page even if the selection has items on others. While the selection is
  // finishing, the items stay visible without it.
  if (showsItems && !data->finishing && data->selectionPageNumber == pageNumber && data->selection.isNotEmpty())
    _drawFrame(canvas, controller, *data);
}

void ToolLasso::_drawStrokes(QPainter& canvas, const QRectF& pageRect, qint64 pageNumber,
                             const PdfViewerController& controller, const LassoToolData& constData,
                             bool invertCanvasColors, bool darkMode) const {
  const DrawPathList& strokes = constData.selection.drawPaths;
  if (!anyOnPage(strokes, pageNumber, [](const auto& stroke) { return stroke->pageNumber; })) return;
  // The pictures are a cache of what is painted; painting keeps them current.
  auto& data = const_cast<LassoToolData&>(constData);
  LassoStrokePreview::Signature signature = signatureOf(data, pageNumber, pageRect, invertCanvasColors, darkMode);
  auto preview = data.strokePreviews.find(pageNumber);
  // A retained preview is kept although its signature may differ: it takes over the new signature
  // and loses the flag. The next change of signature then records it again.
  if (preview != data.strokePreviews.end() && preview->second.retained) {
    preview->second.signature = std::move(signature);
    preview->second.retained = false;
  } else if (preview == data.strokePreviews.end() || preview->second.signature != signature) {
    LassoStrokePreview recorded;
    std::vector<DrawPathInfo> infos;
    for (const auto& stroke : strokes) {
      if (stroke->pageNumber != pageNumber) continue;
      recorded.strokeIds.insert(stroke->id);
      infos.push_back(drawPathInfoOf(*stroke, {.invertCanvasColors = invertCanvasColors}));
    }
    // Each stroke's offset is its origin in page-default units; the page's
    // place in the document comes first.
    QPainter painter(&recorded.picture);
    const QPointF origin = controller.defaultToDocument(QPointF(0, 0), int(pageNumber));
    painter.translate(origin);
    StrokeRenderOptions options;
    // The renderer's own caches are off for this recording, as later paints reuse the whole
    // picture instead.
    options.cacheStableStrokeBatch = false;
    options.darkMode = darkMode;
    options.rasterCache = false;
    StrokeRenderer().renderStrokes(painter, infos, options);
    // The painter must finish before the picture is complete, and before the preview holding that
    // picture is moved into the map.
    painter.end();
    recorded.signature = std::move(signature);
    ++_strokePictureRecordings;
    // Adds the page's entry or replaces an outdated one, and gives an iterator to it in both
    // cases.
    preview = data.strokePreviews.insert_or_assign(pageNumber, std::move(recorded)).first;
  }
  LassoStrokePreview& shown = preview->second;
  // The placement without the running gesture, so it is taken before underTransform changes the
  // painter. The left factor applies first: with an offset of (10, 0) and a painter scaled by 2,
  // the origin goes to (10, 0) and then to (20, 0).
  const QTransform rest = QTransform::fromTranslate(shown.offset.x(), shown.offset.y()) * canvas.worldTransform();
  underTransform(canvas, data, [&] {
    canvas.translate(shown.offset);
    shown.raster.draw(canvas, shown.picture, rest);
  });
}

void ToolLasso::_drawGlyphs(QPainter& canvas, qint64 pageNumber, const PdfViewerController& controller,
                            const LassoToolData& data, bool invertCanvasColors) const {
  const auto& glyphs = data.selection.glyphs;
  if (!anyOnPage(glyphs, pageNumber, [](const auto& glyph) { return glyph.pageNumber; })) return;
  // The glyph's page offset is turned into a document position first, because the selection
  // transform works in document coordinates.
  underTransform(canvas, data, [&] {
    for (const BeautifiedHandwritingGlyph& glyph : glyphs)
      if (glyph.pageNumber == pageNumber)
        BeautifiedGlyphPainter::paintGlyph(
            canvas, glyph, controller.defaultToDocument(QPointF(glyph.offsetX, glyph.offsetY), int(pageNumber)),
            invertCanvasColors);
  });
}

void ToolLasso::_drawObjects(QPainter& canvas, qint64 pageNumber, PdfViewerController& controller,
                             const LassoToolData& data, bool invertCanvasColors) const {
  const TextOrPictureExList& objects = data.selection.textOrPictures;
  if (!anyOnPage(objects, pageNumber, [](const auto& object) { return object->textOrPictureInfo.pageNumber; })) return;
  const QString folder = _studySetFolder();
  underTransform(canvas, data, [&] {
    // Filters pictures that are scaled or turned. The restore in underTransform takes the hint
    // back.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& object : objects) {
      const TextOrPictureInfo& record = object->textOrPictureInfo;
      if (record.pageNumber != pageNumber) continue;
      // The stored offset is the item's centre, so the box lies around the origin and the rotation
      // turns about the middle. A size of 200 by 100 gives (-100, -50) to (100, 50).
      const QRectF box(-record.width / 2, -record.height / 2, record.width, record.height);
      canvas.save();
      canvas.translate(controller.defaultToDocument(QPointF(record.offsetX, record.offsetY), int(pageNumber)));
      // QPainter::rotate expects degrees and the record holds radians: 1.5708 becomes about 90.
      canvas.rotate(record.radian * 180 / M_PI);
      if (record.type == EDrawType::text) {
        PdfExTextCache::instance()
            .getParagraph(record.id, invertCanvasColors, record.combineChars, object->version, record.width)
            ->paint(canvas, box.topLeft());
      } else if (const auto path = record.resolvePicturePath(folder)) {
        // The load may end after the viewer is gone.
        const auto viewer = sharedViewerOf(_documentController.get(), record.filePathName, controller);
        // The cache may have no image yet. Nothing is drawn for the picture in that pass, and the
        // callback refreshes the viewer for another one.
        const auto image = PdfExImageCache::instance().getImage(*path, true, false, [weak = std::weak_ptr(viewer)] {
          if (const auto shown = weak.lock()) shown->pdfDrawRefresh();
        });
        if (image) canvas.drawImage(box, *image);
      }
      canvas.restore();
    }
  });
}

void ToolLasso::_drawTapes(QPainter& canvas, qint64 pageNumber, const PdfViewerController& controller,
                           const LassoToolData& data) const {
  const std::vector<Tape>& tapes = data.selection.tapes;
  if (!anyOnPage(tapes, pageNumber, [](const Tape& tape) { return tape.pageNumber; })) return;
  underTransform(canvas, data, [&] {
    for (const Tape& tape : tapes) {
      if (tape.pageNumber != pageNumber) continue;
      const auto corners = _tapeCornersInDocument(tape, controller.layout());
      // A tape whose corners cannot be placed in the current layout is skipped; the others are
      // still painted.
      if (!corners) continue;
      const QPainterPath outline = LassoHitTest::closedPath(*corners);
      if (tape.isVisual) {
        TapePaintHelper::drawCoveredTapeStyle(canvas, outline, QColor::fromRgba(selectedTapeColor),
                                              TapePatternCoordinateSpace::pdfPoint, tape.style);
      } else {
        // A revealed tape shows only its outline, so the selection stays visible while the page
        // under it can be read. The width of 2 is in document units and grows with the zoom.
        canvas.setPen(QPen(QColor::fromRgba(selectedTapeColor), 2));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(outline);
      }
    }
  });
}

void ToolLasso::_drawLassoLine(QPainter& canvas, const PdfViewerController& controller,
                               const LassoToolData& data) const {
  // The path starts with the point of the press, so the line appears once two further points have
  // been added.
  if (data.state != LassoState::lassoSelecting || !data.lassoPath || data.lassoPath->pointList()->size() <= 2) return;
  const DrawPath& lasso = *data.lassoPath;
  const double zoom = DrawObjectTransformHelpers::clampedZoom(controller.currentZoom());
  // The points are distances from the press, and the path's own page gives their origin, not the
  // page being painted.
  const QPointF origin =
      controller.defaultToDocument(QPointF(lasso.offsetXOfPage, lasso.offsetYOfPage), int(lasso.pageNumber));
  QPainterPath line;
  const auto& points = lasso.pointList()->points();
  line.moveTo(origin + QPointF(points.front().x, points.front().y));
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(origin + QPointF(points[i].x, points[i].y));
  QColor color = QColor::fromRgba(frameColor);
  color.setAlpha(40);
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  // Dividing by the zoom keeps the line alike on screen. At zoom 2 the width is 1 and the dash
  // lengths are 4 and 3 units, which show as 2, 8 and 6.
  canvas.setPen(QPen(color, 2 / zoom, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  canvas.drawPath(createDashedPath(line, 8 / zoom, 6 / zoom));
  canvas.restore();
}

void ToolLasso::_drawFrame(QPainter& canvas, const PdfViewerController& controller, const LassoToolData& data) const {
  const LassoFrame& start = data.startFrame;
  // Must be the same factor as in selectionTransform. With zoom 2 and a frame grown from 50 to
  // 100, the handles are drawn for zoom 4, and the transform's factor of 2 brings them back to
  // their usual size.
  const double scale = start.width > 0 ? data.frame.width / start.width : 1;
  // Drawn in its start shape and carried to the live one by the transform;
  // the zoom after it keeps handles at their screen size.
  underTransform(canvas, data, [&] {
    DrawObjectTransformHelpers::drawSelectionHandles(canvas, start.rect(), start.angle, controller.currentZoom() * scale);
  });
}
