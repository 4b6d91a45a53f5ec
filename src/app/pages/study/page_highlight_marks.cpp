/*
 * Paints one page's prepared marks onto the canvas, search hits first and extractions over them,
 * with a blend mode that follows the theme.
 */
#include "pages/study/page_highlight_marks.h"

#include "folira/widgets/extract_highlight_painter.h"

#include <QPainter>

void PageHighlightMarks::paint(QPainter& canvas) const {
  SearchHitPainter::paint(canvas, hitOrigin, hits, darkMode);
  // Multiply can only darken, so black text on a light page stays black; Screen can only lighten,
  // so light text on a dark page stays light.
  const QPainter::CompositionMode blend =
      darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
  for (const Extract& extract : extracts) {
    const QColor color = QColor::fromRgba(extract.color);
    if (extract.kind == Extract::Kind::textLine) {
      // A selected line is stronger, with a thicker underline further down.
      ExtractHighlightPainter::drawTextHighlight(canvas, extract.rect, color, extract.style,
                                                 extract.selected ? 0.75 : 0.5, extract.selected ? 1.5 : 1, blend,
                                                 darkMode, extract.selected);
    } else {
      ExtractHighlightPainter::drawRectHighlight(canvas, extract.rect, color, extract.style, blend, darkMode,
                                                 extract.selected);
    }
  }
}
