/*
 * Fills the rectangles of a page's search hits, moved from page to canvas coordinates, under a
 * blend mode chosen by theme.
 */
#include "pages/study/search_hit_painter.h"

#include <QPainter>

void SearchHitPainter::paint(QPainter& canvas, QPointF contentOrigin, const std::vector<PageHit>& hits, bool darkMode) {
  if (hits.empty()) return;
  // Keeps the blend mode from leaking into what the caller paints next.
  canvas.save();
  canvas.setCompositionMode(darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply);
  for (const PageHit& hit : hits) {
    const QColor color = QColor::fromRgba(hit.current ? currentHitColor : otherHitColor);
    for (const QRectF& rect : hit.characterRects) canvas.fillRect(rect.translated(contentOrigin), color);
  }
  canvas.restore();
}
