/*
 * Merges character rectangles into line rectangles and paints highlights in colours derived from
 * one base colour. Merging drops unusable rectangles, sorts the rest by top edge, groups them into
 * lines and then joins neighbours within a line from left to right. The draw functions choose a
 * blend mode, then paint the fill and the border in it, with the style leaving out one or the
 * other. Nothing is kept between calls.
 */
#include "folira/widgets/extract_highlight_painter.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Characters closer than this many heights belong to one rectangle.
constexpr double kJoinGapHeights = 0.75;

// Goes through HSL so that hue, saturation and alpha survive. The clamp matters because fromHslF
// gives an invalid colour for a lightness outside 0 to 1.
QColor withLightness(QColor color, double lightness) {
  const QColor hsl = color.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(lightness, 0.0, 1.0), hsl.alphaF())
      .toRgb();
}

double lightnessOf(QColor color) { return color.toHsl().lightnessF(); }

// A NaN edge must not reach the sort, whose comparison would no longer be a consistent order.
bool isUsable(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom()) && rect.width() > 0 && rect.height() > 0;
}

double verticalOverlap(const QRectF& a, const QRectF& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
}

// Overlapping vertically by more than nothing and by at least half of the
// smaller height.
bool shareLine(const QRectF& a, const QRectF& b) {
  const double overlap = verticalOverlap(a, b);
  return overlap > 0 && overlap >= 0.5 * std::min(a.height(), b.height());
}

struct Line {
  std::vector<QRectF> members;
  QRectF bounds;
};

// Needs its input sorted by top edge. A rectangle is tested against the line's growing bounds:
// with bounds from 0 to 10, one from 4 to 14 overlaps by 6 of 10 and joins, making them 0 to 14,
// while one from 6 to 16 overlaps by 4 and opens a new line.
std::vector<Line> formLines(const std::vector<QRectF>& sorted) {
  std::vector<Line> lines;
  for (const QRectF& rect : sorted) {
    auto line = std::find_if(lines.rbegin(), lines.rend(), [&](const Line& candidate) {
      return rect.top() <= candidate.bounds.bottom() && shareLine(candidate.bounds, rect);
    });
    if (line == lines.rend()) {
      lines.push_back({{rect}, rect});
      continue;
    }
    line->members.push_back(rect);
    line->bounds = line->bounds.united(rect);
  }
  return lines;
}

// Members must not be empty. They arrive in order of top edge, hence the new sort by left edge.
void emitJoined(std::vector<QRectF> members, std::vector<QRectF>& out) {
  std::stable_sort(members.begin(), members.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
  QRectF current = members.front();
  for (std::size_t index = 1; index < members.size(); ++index) {
    const QRectF& next = members[index];
    const double gap = next.left() - current.right();
    // At height 10 a gap of 7.5 joins and one of 8 splits; overlapping rectangles have a negative
    // gap. shareLine is asked again because two members can match the line's bounds without
    // matching each other.
    if (gap <= kJoinGapHeights * std::max(current.height(), next.height()) && shareLine(current, next)) {
      current = current.united(next);
      continue;
    }
    out.push_back(current);
    current = next;
  }
  out.push_back(current);
}

QPainter::CompositionMode blendModeFor(std::optional<QPainter::CompositionMode> given, bool darkMode) {
  if (given) return *given;
  return darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
}

}  // namespace

std::vector<QRectF> ExtractHighlightPainter::mergeTextHighlightRects(const std::vector<QRectF>& rects) {
  std::vector<QRectF> sorted;
  std::copy_if(rects.begin(), rects.end(), std::back_inserter(sorted), isUsable);
  std::stable_sort(sorted.begin(), sorted.end(), [](const QRectF& a, const QRectF& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
  });
  if (sorted.size() < 2) return sorted;
  std::vector<QRectF> merged;
  for (const Line& line : formLines(sorted)) emitJoined(line.members, merged);
  return merged;
}

QColor ExtractHighlightPainter::_boostColorForDarkMode(QColor color, bool selected, bool border) {
  const double floor = border ? (selected ? 0.95 : 0.90) : (selected ? 0.84 : 0.76);
  return withLightness(color, std::max(lightnessOf(color), floor));
}

QColor ExtractHighlightPainter::fillColor(QColor color, bool darkMode, bool selected) {
  QColor fill = darkMode ? _boostColorForDarkMode(color, selected) : color;
  // Replaces the alpha of the given colour, whereas borderColor keeps it.
  fill.setAlpha(darkMode ? (selected ? 232 : 184) : (selected ? 210 : 150));
  return fill;
}

QColor ExtractHighlightPainter::borderColor(QColor color, bool darkMode, bool selected) {
  if (darkMode) return _boostColorForDarkMode(color, selected, true);
  // A lightness of 0.5 becomes 0.32, or 0.22 when selected; one too dark to lower that far ends at
  // 0.
  return withLightness(color, lightnessOf(color) - (selected ? 0.28 : 0.18));
}

void ExtractHighlightPainter::drawTextHighlight(QPainter& painter, const QRectF& rect, QColor color,
                                                EExtractDisplayStyle style, double underlineOffset,
                                                double underlineWidth, std::optional<BlendMode> blendMode,
                                                bool darkMode, bool selected) {
  painter.save();
  painter.setCompositionMode(blendModeFor(blendMode, darkMode));
  if (style != EExtractDisplayStyle::border) painter.fillRect(rect, fillColor(color, darkMode, selected));
  if (style != EExtractDisplayStyle::fill) {
    QPen underline(borderColor(color, darkMode, selected), underlineWidth);
    // The default square cap would extend the line by half its width past both ends of the
    // rectangle.
    underline.setCapStyle(Qt::FlatCap);
    painter.setPen(underline);
    const double y = rect.bottom() + underlineOffset;
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
  }
  painter.restore();
}

void ExtractHighlightPainter::drawRectHighlight(QPainter& painter, const QRectF& rect, QColor color,
                                                EExtractDisplayStyle style, std::optional<BlendMode> blendMode,
                                                bool darkMode, bool selected, double strokeWidth) {
  painter.save();
  painter.setCompositionMode(blendModeFor(blendMode, darkMode));
  if (style != EExtractDisplayStyle::border) painter.fillRect(rect, fillColor(color, darkMode, selected));
  if (style != EExtractDisplayStyle::fill) {
    painter.setPen(QPen(borderColor(color, darkMode, selected), strokeWidth));
    // Keeps drawRect from filling with a brush the caller left set; the stroke is centred on the
    // edge, so half its width falls outside.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
  }
  painter.restore();
}
