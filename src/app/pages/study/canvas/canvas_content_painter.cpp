/*
 * Draws stored items through a QPainter in canvas millimetres and keeps nothing between calls.
 * Text boxes and pictures take one route: their stored offset is their centre, so the painter is
 * moved and turned there and the item is laid in a box centred on the origin. Glyphs and tapes
 * pass the shift on to their own helpers instead.
 */
#include "pages/study/canvas/canvas_content_painter.h"

#include "pages/study/beautified_glyph_painter.h"
#include "pages/study/beautified_handwriting_glyph_info.h"
#include "pages/study/canvas_picture_painter.h"
#include "utils/pdf_ex_text_cache.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr QRgb kRevealedTape = 0xFF448AFF;

// A clip or transform that paint sets ends with restore(), so it cannot leak into the next item.
// QPainter turns by degrees: a radian of pi / 2 becomes 90.
void paintTurned(QPainter& painter, QPointF centre, double radian, const std::function<void()>& paint) {
  painter.save();
  painter.translate(centre);
  painter.rotate(radian * 180 / M_PI);
  paint();
  painter.restore();
}

// Around the origin, so that the rotation is about the item's centre: 40 by 10 gives left -20, top
// -5.
QRectF centredBox(const TextOrPictureInfo& record) {
  return {-record.width / 2, -record.height / 2, record.width, record.height};
}

}  // namespace

void CanvasContentPainter::paintTextBox(QPainter& painter, const TextOrPictureInfo& text, qint64 version,
                                        bool invertCanvasColors, QPointF shift) {
  const auto paragraph =
      PdfExTextCache::instance().getParagraph(text.id, invertCanvasColors, text.combineChars, version, text.width);
  const QRectF box = centredBox(text);
  paintTurned(painter, QPointF(text.offsetX, text.offsetY) + shift, text.radian, [&] {
    // Intersecting keeps a clip the caller has set; replacing it would let text show outside that
    // area.
    painter.setClipRect(box, Qt::IntersectClip);
    paragraph->paint(painter, box.topLeft());
  });
}

void CanvasContentPainter::paintPicture(QPainter& painter, const TextOrPictureInfo& picture, const QImage& image,
                                        bool showLock, QPointF shift) {
  paintTurned(painter, QPointF(picture.offsetX, picture.offsetY) + shift, picture.radian, [&] {
    CanvasPicturePainter::paintImage(painter, centredBox(picture), &image, showLock && picture.isLocked);
  });
}

void CanvasContentPainter::paintGlyph(QPainter& painter, const BeautifiedHandwritingGlyph& glyph,
                                      bool invertCanvasColors, BeautifiedHandwritingParagraphCache& cache,
                                      QPointF shift) {
  // At scale 1 the glyph's own millimetres are the painter's.
  BeautifiedGlyphPainter::drawBeautifiedGlyph(
      painter, BeautifiedHandwritingGlyphInfo(BeautifiedHandwritingGlyphInfo::fieldsOf(glyph)), 1, -shift,
      invertCanvasColors, cache);
}

void CanvasContentPainter::paintTape(QPainter& painter, const Tape& tape, bool covered, QPointF shift) {
  const auto path = TapePaintHelper::createTapePath(tape.start + shift, tape.end + shift, tape.width);
  if (!path) return;
  if (covered) {
    TapePaintHelper::drawCoveredTapeStyle(painter, *path, QColor::fromRgba(tape.color),
                                          tape.coordinateSpace == EPositionType::canvas
                                              ? TapePatternCoordinateSpace::canvasMillimeter
                                              : TapePatternCoordinateSpace::pdfPoint,
                                          tape.style);
    return;
  }
  // The pen's width is in the painter's units, so the outline scales with the zoom.
  painter.setPen(QPen(QColor::fromRgba(kRevealedTape), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(*path);
}

QRectF CanvasContentPainter::tapeBounds(const Tape& tape) {
  // Ends laid right to left give a negative width, which normalized() turns round before the
  // growth. From (10, 5) to (2, 5) at width 4, the result runs from (0, 3) to (12, 7).
  const double half = tape.width / 2;
  return QRectF(tape.start, tape.end).normalized().adjusted(-half, -half, half, half);
}
