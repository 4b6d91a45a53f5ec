/*
 * Places tape strips over text that is already laid out. For each tape, paint drops ranges that
 * don't fit the plain text, rangeBoxes cuts the rest into one box per line, and each box becomes a
 * horizontal strip drawn by paintStrip. Whether a tape is covered depends on its place in the
 * list, so all of its strips share one state. The two static helpers also serve the painter of
 * image tapes.
 */
#include "pages/review/review_text_tape_painter.h"

#include "utils/pdf_ex_paragraph.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr QRgb coveredOutline = 0x7A5B4323;
constexpr QRgb revealedOutline = 0xFF448AFF;

}  // namespace

ReviewTextTapePainter::ReviewTextTapePainter(std::shared_ptr<const PdfExParagraph> text, QString plainText,
                                             std::vector<ReviewTextTapeOverlay> overlays, bool cover,
                                             int revealedCount)
    : _text(std::move(text)),
      _plainText(std::move(plainText)),
      _overlays(std::move(overlays)),
      _cover(cover),
      _revealedCount(revealedCount) {}

// With cover on and revealedCount 2, tapes 0 and 1 are revealed and tape 2 onwards is covered.
// With cover off the count has no effect.
bool ReviewTextTapePainter::_isOverlayCovered(int index, bool cover, int revealedCount) {
  return cover && index >= revealedCount;
}

void ReviewTextTapePainter::paintStrip(QPainter& canvas, const QPainterPath& strip, ETextureStyle style, QRgb color,
                                       bool covered) {
  // Saving and restoring keeps the antialiasing hint from leaking into the caller's later drawing.
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  if (covered) {
    TapePaintHelper::drawCoveredTapeStyle(canvas, strip, QColor::fromRgba(color),
                                          TapePatternCoordinateSpace::screenPixel, style);
    canvas.strokePath(strip, QPen(QColor::fromRgba(coveredOutline), 1.1));
  } else {
    canvas.strokePath(strip, QPen(QColor::fromRgba(revealedOutline), 1.0));
  }
  canvas.restore();
}

// Needs a non-null text, which paint checks before calling. The range's end is exclusive, and a
// range that meets no line gives an empty list.
std::vector<QRectF> ReviewTextTapePainter::rangeBoxes(const ReviewCharacterRange& range) const {
  std::vector<QRectF> boxes;
  const QTextLayout& layout = _text->textLayout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // The range is clipped to the line: for 5 to 14 on a line holding characters 10 to 17, from is
    // 10 and to is 14.
    const int from = std::max(range.start, line.textStart());
    const int to = std::min(range.end, line.textStart() + line.textLength());
    if (from >= to) continue;
    const double left = line.cursorToX(from);
    const double right = line.cursorToX(to);
    const QRectF lineRect = line.rect().translated(layout.position());
    // In right-to-left text the later cursor position can lie further left, so the two are ordered
    // to keep the box's width from going negative.
    boxes.emplace_back(QPointF(std::min(left, right) + layout.position().x(), lineRect.top()),
                       QPointF(std::max(left, right) + layout.position().x(), lineRect.bottom()));
  }
  return boxes;
}

void ReviewTextTapePainter::paint(QPainter& canvas, QSizeF size) const {
  if (!_text || _plainText.isEmpty() || _overlays.empty() || !(size.width() > 0) || !(size.height() > 0)) return;
  for (std::size_t index = 0; index < _overlays.size(); ++index) {
    const ReviewTextTapeOverlay& overlay = _overlays[index];
    const bool covered = _isOverlayCovered(static_cast<int>(index), _cover, _revealedCount);
    for (const ReviewCharacterRange& range : overlay.ranges) {
      // Only this range is dropped, not the whole tape. An end equal to the text's size is still
      // valid, as it is exclusive.
      if (range.start < 0 || range.end > _plainText.size() || range.start >= range.end) continue;
      for (const QRectF& box : rangeBoxes(range)) {
        if (!(box.width() > 0) || !(box.height() > 0)) continue;
        // The thickness follows the line's height: 20 with a factor of 0.5 gives 10, and 8 with
        // the same factor gives 4, raised to 6.
        const double width = std::max(box.height() * overlay.thicknessFactor, minimumStripWidth);
        const double middle = box.center().y();
        const auto strip = TapePaintHelper::createTapePath({box.left(), middle}, {box.right(), middle}, width);
        if (strip) paintStrip(canvas, *strip, overlay.style, overlay.color, covered);
      }
    }
  }
}

bool ReviewTextTapePainter::shouldRepaint(const ReviewTextTapePainter& old) const {
  // The laid-out text is compared by pointer, so a new paragraph object counts as a change even
  // when its content is the same.
  return old._text != _text || old._plainText != _plainText || old._cover != _cover ||
         old._revealedCount != _revealedCount || old._overlays != _overlays;
}
