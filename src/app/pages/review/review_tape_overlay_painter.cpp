/*
 * Scales each tape's fractional ends and width to the pixel size being painted and leaves the
 * drawing to ReviewTextTapePainter, so image tapes share its look and its rule for which tapes are
 * covered. The painter's inputs are fixed at construction, and shouldRepaint compares them.
 */
#include "pages/review/review_tape_overlay_painter.h"

#include "pages/review/review_text_tape_painter.h"
#include "utils/tape_paint_helper.h"

#include <algorithm>

ReviewTapeOverlayPainter::ReviewTapeOverlayPainter(std::vector<ReviewTapeOverlay> overlays, bool cover,
                                                   int revealedCount)
    : _overlays(std::move(overlays)), _cover(cover), _revealedCount(revealedCount) {}

void ReviewTapeOverlayPainter::paint(QPainter& canvas, QSizeF size) const {
  if (_overlays.empty() || !(size.width() > 0) || !(size.height() > 0)) return;
  // Widths scale with the shorter side: at 400 by 200 a fraction of 0.05 gives 10, while 0.02
  // gives 4 and is raised to the minimum of 6.
  const double base = std::max(std::min(size.width(), size.height()), 1.0);
  for (std::size_t index = 0; index < _overlays.size(); ++index) {
    const ReviewTapeOverlay& overlay = _overlays[index];
    const QPointF start(overlay.start.x() * size.width(), overlay.start.y() * size.height());
    const QPointF end(overlay.end.x() * size.width(), overlay.end.y() * size.height());
    const auto strip = TapePaintHelper::createTapePath(
        start, end, std::max(overlay.widthFraction * base, ReviewTextTapePainter::minimumStripWidth));
    // A skipped tape still uses up its index, so later tapes keep their place in the reveal order.
    if (!strip) continue;
    ReviewTextTapePainter::paintStrip(
        canvas, *strip, overlay.style, overlay.color,
        ReviewTextTapePainter::_isOverlayCovered(static_cast<int>(index), _cover, _revealedCount));
  }
}

bool ReviewTapeOverlayPainter::shouldRepaint(const ReviewTapeOverlayPainter& old) const {
  return old._cover != _cover || old._revealedCount != _revealedCount || old._overlays != _overlays;
}
