/*
 * Draws the cached paragraph between save() and restore(); the scale is set before the clip, so
 * the clip rectangle and the layout width both stay in unscaled box units.
 */
#include "pages/study/canvas_text_painter.h"

#include "utils/pdf_ex_text_cache.h"

#include <QPainter>

void CanvasTextPainter::paint(QPainter& canvas, QPointF topLeft) const {
  const QSizeF box = size();
  const auto paragraph = PdfExTextCache::instance().getParagraph(_text.id, _invertCanvasColors, _text.runs,
                                                                 _text.version, box.width());
  canvas.save();
  canvas.translate(topLeft);
  canvas.scale(_scale, _scale);
  canvas.setClipRect(QRectF(QPointF(), box), Qt::IntersectClip);
  paragraph->paint(canvas, QPointF());
  canvas.restore();
}
