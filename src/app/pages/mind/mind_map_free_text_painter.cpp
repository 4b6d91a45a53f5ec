/*
 * Paints the styled text of each free text that is not being edited, then the outline of a
 * selected one, which is drawn even when the text is empty.
 */
#include "pages/mind/mind_map_free_text_painter.h"

#include "utils/pdf_ex_paragraph.h"

#include <QPen>

void MindMapFreeTextPainter::paint(QPainter& canvas) const {
  for (const auto& text : _freeTexts) {
    if (text->isEditing) continue;
    const QRectF r = text->rect();
    if (!text->styledText.empty()) {
      const PdfExParagraph paragraph(text->styledText, r.width(), false);
      canvas.save();
      // Narrows the caller's clip; restore lifts it before the outline.
      canvas.setClipRect(r, Qt::IntersectClip);
      paragraph.paint(canvas, r.topLeft());
      canvas.restore();
    }
    if (text->isSelected) {
      canvas.setBrush(Qt::NoBrush);
      canvas.setPen(QPen(QColor::fromRgba(0xFF1976D2), 1.5));
      canvas.drawRect(r);
    }
  }
}
