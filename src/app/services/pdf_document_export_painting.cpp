/*
 * Produces the pixels of an exported page: a background from a PDF, a picture or plain white, and
 * the annotations painted over it. _renderPageImageAsync makes the background at the requested
 * pixel size, and _paintSnapshotContentAsync draws on a canvas whose origin the caller has set to
 * the corner of the content. Snapshot coordinates are in page units, and the painters turn them
 * into pixels with sx and sy, either by scaling the canvas or by scaling the rectangles.
 */
#include "services/pdf_document_export_service.h"

#include "controllers/auto_extract_style_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "pages/study/beautified_glyph_painter.h"
#include "services/pdf_export_cancellation_token.h"
#include "services/pdf_export_cancelled_exception.h"
#include "utils/draw_path_info_of.h"
#include "utils/pdf_ex_text_cache.h"
#include "utils/tape_paint_helper.h"

#include <QFile>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

// An inch is 72 points or 25.4 mm, so 10 mm come to about 28.35 points.
constexpr double paintedPointsPerMillimetre = 72 / 25.4;

void turnAbout(QPainter& canvas, QPointF centre, double radian) {
  canvas.translate(centre);
  canvas.rotate(radian * 180 / M_PI);
  canvas.translate(-centre);
}

QCoro::Task<QImage> renderPdfPage(std::shared_ptr<PdfPage> page, int width, int height,
                                  PdfDocumentExportService::Token token, int pageNumber) {
  const auto renderToken = page->createCancellationToken();
  // Attached for the length of the render only, and detached whether it returns or throws, so that
  // the export token does not keep the token of a finished render.
  if (token) token->attachPageRenderToken(renderToken);
  std::shared_ptr<PdfImage> bitmap;
  try {
    bitmap = co_await page->render({.fullHeight = double(height),
                                     .fullWidth = double(width),
                                     .width = width,
                                     .height = height,
                                     .cancellationToken = renderToken});
  } catch (...) {
    if (token) token->detachPageRenderToken(renderToken);
    throw;
  }
  if (token) token->detachPageRenderToken(renderToken);
  const bool cancelled = token && token->isCancelled();
  // A render may end without a bitmap because it was cancelled, so that is ruled out before a
  // failure is reported.
  if (!bitmap) {
    if (cancelled) throw PdfExportCancelledException();
    throw std::logic_error(("PDF 第 " + QString::number(pageNumber) + " 页渲染失败").toStdString());
  }
  // A bitmap can still arrive after cancelling and has to be disposed before throwing.
  if (cancelled) {
    bitmap->dispose();
    throw PdfExportCancelledException();
  }
  QImage image = co_await bitmap->createImage();
  bitmap->dispose();
  co_return image;
}

}  // namespace

QCoro::Task<QImage> PdfDocumentExportService::_createBlankImageAsync(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  co_return image;
}

QCoro::Task<QImage> PdfDocumentExportService::_renderPageImageAsync(std::shared_ptr<PdfDocument> document,
                                                                    PdfExportPageSnapshot page, int height, int width,
                                                                    Token token) {
  if (token) token->throwIfCancelled();
  if (!page.isExtension && page.hasOwnPdfFile()) {
    const std::shared_ptr<PdfDocument> own = co_await PdfDocument::openFile(*page.exPage->picturePath);
    // Leaves out exPage, so the nested call does not open the file again but renders
    // sourcePageIndex from own.
    PdfExportPageSnapshot bare{.pageNumber = page.pageNumber,
                               .width = page.width,
                               .height = page.height,
                               .sourcePageIndex = page.sourcePageIndex};
    std::exception_ptr failure;
    QImage image;
    try {
      image = co_await _renderPageImageAsync(own, bare, height, width, token);
    } catch (...) {
      // Kept until own is disposed, since co_await is not allowed in a catch handler.
      failure = std::current_exception();
    }
    co_await own->dispose();
    if (failure) std::rethrow_exception(failure);
    co_return image;
  }
  if (page.isExtension) {
    if (page.exPage && page.exPage->type == ExPageType::picture && page.hasOwnPdfFile()) {
      QFile file(*page.exPage->picturePath);
      if (file.open(QIODevice::ReadOnly))
        co_return (co_await _decodeImageAsync(file.readAll(), QSize(width, height)))
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Also reached when the picture cannot be opened: the page then comes out white and the export
    // goes on.
    co_return co_await _createBlankImageAsync(width, height);
  }
  const auto& pages = document->pages();
  // The index is optional and counts from 0; pageNumber serves only for the error text.
  if (!page.sourcePageIndex || *page.sourcePageIndex < 0 || *page.sourcePageIndex >= int(pages.size()))
    throw std::logic_error("PDF 页面索引无效");
  co_return co_await renderPdfPage(pages[*page.sourcePageIndex], width, height, token, page.pageNumber);
}

// Draws the objects in their stored order, then glyphs, strokes, extracts and tapes, so tapes lie
// over all the rest. The caller must keep canvas and page alive until this finishes, because they
// are held by reference across a suspension.
QCoro::Task<> PdfDocumentExportService::_paintSnapshotContentAsync(QPainter& canvas, const QString& studySetDir,
                                                                   const PdfExportPageSnapshot& page, double sx,
                                                                   double sy) {
  for (const TextOrPictureInfo& object : page.drawObjects) {
    // Offsets give the centre of an object: offsetX 100 with width 40 starts at 80.
    const QRectF box(object.offsetX - object.width / 2, object.offsetY - object.height / 2, object.width,
                     object.height);
    if (object.type == EDrawType::text) {
      _paintTextObject(canvas, object, QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy), sx);
      continue;
    }
    // Pictures that do not resolve to a file inside studySetDir, or cannot be opened, are left out
    // without an error.
    const std::optional<QString> path = _existingFileInside(object.data, studySetDir);
    if (!path) continue;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // The size on the page in pixels, rounded up and at least 1: a width of 50.2 at sx 2 asks for
    // 101.
    const QSize size(std::max(1, int(std::ceil(box.width() * sx))), std::max(1, int(std::ceil(box.height() * sy))));
    const QImage image = co_await _decodeImageAsync(file.readAll(), size);
    // The decoding is awaited before this save, so no suspension falls between save and restore.
    canvas.save();
    canvas.scale(sx, sy);
    turnAbout(canvas, box.center(), object.radian);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(box, image);
    canvas.restore();
  }
  for (const BeautifiedHandwritingGlyph& glyph : page.glyphs) _paintBeautifiedGlyph(canvas, glyph, sx, sy);
  std::vector<DrawPathInfo> strokes;
  for (const auto& stroke : page.drawPaths)
    if (stroke->pointList() && !stroke->pointList()->empty()) strokes.push_back(drawPathInfoOf(*stroke));
  if (!strokes.empty()) {
    canvas.save();
    canvas.scale(sx, sy);
    // Drawn as the page view draws them, in one batch.
    StrokeRenderer().renderStrokes(canvas, strokes, {.cacheStableStrokeBatch = false, .rasterCache = false});
    canvas.restore();
  }
  _paintExtracts(canvas, page, sx, sy);
  _paintTapes(canvas, page, sx, sy);
}

// Lays the text out in page units and scales the canvas afterwards, so the layout width does not
// depend on the resolution: a box of 400 pixels at sx 2 is laid out 200 wide. sx serves both axes,
// which keeps the letters undistorted.
void PdfDocumentExportService::_paintTextObject(QPainter& canvas, const TextOrPictureInfo& object, const QRectF& box,
                                                double sx) {
  if (object.combineChars.empty()) return;
  const double width = std::max(1.0, box.width() / sx);
  const auto paragraph = PdfExTextCache::instance().getParagraph(
      object.id, false, object.combineChars, object.lastUpdateTime.toMSecsSinceEpoch(), width);
  canvas.save();
  turnAbout(canvas, box.center(), object.radian);
  // Set after the turn, so the clip rotates with the box and cuts off text that runs out of it.
  canvas.setClipRect(box, Qt::IntersectClip);
  canvas.translate(box.topLeft());
  canvas.scale(sx, sx);
  paragraph->paint(canvas, QPointF());
  canvas.restore();
}

void PdfDocumentExportService::_paintBeautifiedGlyph(QPainter& canvas, const BeautifiedHandwritingGlyph& glyph,
                                                     double sx, double sy) {
  if (glyph.text.isEmpty() || glyph.width <= 0 || glyph.height <= 0) return;
  canvas.save();
  canvas.scale(sx, sy);
  BeautifiedGlyphPainter::paintGlyph(canvas, glyph, QPointF(glyph.offsetX, glyph.offsetY), false);
  canvas.restore();
}

// Draws one stroke with the same settings as the batch in _paintSnapshotContentAsync; a stroke
// without points draws nothing.
void PdfDocumentExportService::_paintDrawPath(QPainter& canvas, const DrawPath& stroke, double sx, double sy) {
  if (!stroke.pointList() || stroke.pointList()->empty()) return;
  canvas.save();
  canvas.scale(sx, sy);
  StrokeRenderer().renderStrokes(canvas, {drawPathInfoOf(stroke)}, {.cacheStableStrokeBatch = false, .rasterCache = false});
  canvas.restore();
}

// The canvas stays unscaled here; rectangles and line measures are scaled instead. Entries with
// another page number are skipped, since one extract can hold entries for several pages.
void PdfDocumentExportService::_paintExtracts(QPainter& canvas, const PdfExportPageSnapshot& page, double sx,
                                              double sy) {
  const auto scaled = [sx, sy](const QRectF& rect) {
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
  };
  for (const DocCardContent& content : page.extracts) {
    const EExtractDisplayStyle style = resolveExtractDisplayStyle(content);
    const QColor color = QColor::fromRgba(content.color);
    std::vector<QRectF> bounds;
    for (const TextExtractData& entry : content.textExtractData)
      if (entry.pageNumber == page.pageNumber) bounds.insert(bounds.end(), entry.bounds.begin(), entry.bounds.end());
    // Merged before drawing, because with Multiply an area painted twice would come out darker.
    for (const QRectF& rect : ExtractHighlightPainter::mergeTextHighlightRects(bounds))
      ExtractHighlightPainter::drawTextHighlight(canvas, scaled(rect), color, style, 0.75 * sy, 1.5 * sy,
                                                 QPainter::CompositionMode_Multiply);
    for (const RectExtractData& entry : content.rectExtractData) {
      if (entry.pageNumber != page.pageNumber) continue;
      for (const RectExtractPos& piece : entry.rect)
        ExtractHighlightPainter::drawRectHighlight(canvas, scaled(QRectF(piece.offset, QSizeF(piece.width, piece.height))),
                                                   color, style, QPainter::CompositionMode_Multiply, false, false,
                                                   1.5 * sx);
    }
  }
}

void PdfDocumentExportService::_paintTapes(QPainter& canvas, const PdfExportPageSnapshot& page, double sx, double sy) {
  if (page.tapes.empty()) return;
  canvas.save();
  canvas.scale(sx, sy);
  for (const Tape& tape : page.tapes) {
    const bool onPage = tape.coordinateSpace != EPositionType::canvas;
    // Tapes on the page have their width in millimetres, which is converted to points, so 5
    // becomes about 14.17; canvas tapes keep their width as given.
    const auto outline =
        TapePaintHelper::createTapePath(tape.start, tape.end, onPage ? tape.width * paintedPointsPerMillimetre : tape.width);
    if (!outline) continue;
    TapePaintHelper::drawCoveredTapeStyle(
        canvas, *outline, QColor::fromRgba(tape.color),
        onPage ? TapePatternCoordinateSpace::pdfPoint : TapePatternCoordinateSpace::canvasMillimeter, tape.style);
  }
  canvas.restore();
}
