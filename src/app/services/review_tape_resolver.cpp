/*
 * Builds the preview blocks of a card and carries the tapes laid on its source pages over to them.
 * Tapes are first grouped by file, and each content then looks up the group of its own file. A
 * text block gets ranges of covered characters, found by clipping the tape's polygon against each
 * character's box; a picture block gets the tape's line and width in proportions of the picture.
 * Content with nothing to show and tapes that cannot be measured or placed are left out, and the
 * rest of the card is still built.
 */
#include "services/review_tape_resolver.h"

#include "services/review_content_resolver.h"
#include "utils/card_rich_text_helper.h"
#include "utils/tape_paint_helper.h"

#include <QDebug>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Polygon = std::vector<QPointF>;

// Either text or extractPicture is set, as type tells; resolveBlock() chooses the kind of tape
// overlay by that type.
struct ReviewDisplayData {
  ReviewResolvedBlockType type;
  std::optional<QString> text;
  StyledCharacterList styledCharacters;
  std::optional<QString> extractPicture;
  std::optional<double> imageAspectRatio;
};

// The index counts through the whole text, across its pieces, while the box is in the coordinates
// of its own page.
struct ReviewTextCharacterGeometry {
  int index;
  qint64 pageNumber;
  QRectF rect;
};

struct ReviewGeometrySegment {
  qint64 pageNumber;
  QRectF rect;
};

// Top and height are in units of the segment's own width, as if each segment were scaled to width
// 1.
struct ReviewStackedGeometrySegment {
  ReviewGeometrySegment segment;
  double top;
  double height;
};

void logSkip(const QString& text) { qWarning().noquote() << text; }

// A tape whose geometry cannot be measured would fail every clip: it is
// left out, and the card keeps the rest of its content.
bool hasFiniteGeometry(const Tape& tape) {
  const bool finite = std::isfinite(tape.start.x()) && std::isfinite(tape.start.y()) && std::isfinite(tape.end.x()) &&
                      std::isfinite(tape.end.y()) && std::isfinite(tape.width);
  if (!finite) logSkip(QStringLiteral("复习胶带跳过：tape=") + tape.id + QStringLiteral(" 的坐标不是有限数"));
  return finite;
}

// Both callers skip the tape on an empty result, whether its numbers are not finite or the helper
// gives no corners.
std::optional<Polygon> tapePolygonOf(const Tape& tape) {
  if (!hasFiniteGeometry(tape)) return std::nullopt;
  const auto corners = TapePaintHelper::createTapePolygon(tape.start, tape.end, tape.coordinateWidth());
  if (!corners) return std::nullopt;
  return Polygon(corners->begin(), corners->end());
}

// Text wins when a content has both text and a picture. Blank text counts as none, so the picture
// is used then; with neither, the content gives no block.
std::optional<ReviewDisplayData> resolveDisplayData(const DocCardContent& content) {
  if (!content.pickText.trimmed().isEmpty()) {
    ReviewDisplayData data{ReviewResolvedBlockType::text, content.pickText, {}, std::nullopt, std::nullopt};
    if (content.type == EPickType::textInput) data.styledCharacters = CardRichTextHelper::resolveStyledText(content);
    return data;
  }
  if (!content.extractPicture.trimmed().isEmpty())
    return ReviewDisplayData{ReviewResolvedBlockType::image, std::nullopt, {}, content.extractPicture,
                             resolveReviewImageAspectRatio(content)};
  return std::nullopt;
}

// Clips a closed polygon against one line and keeps the part for which inside holds. An edge that
// crosses the line adds the crossing point. The square (0,0), (4,0), (4,4), (0,4) clipped to x >=
// 1 becomes (1,0), (4,0), (4,4), (1,4).
Polygon clipPolygon(const Polygon& polygon, const std::function<bool(QPointF)>& inside,
                    const std::function<QPointF(QPointF, QPointF)>& cut) {
  Polygon clipped;
  if (polygon.empty()) return clipped;
  // Starting from the last point makes the closing edge the first one tested.
  QPointF previous = polygon.back();
  bool previousInside = inside(previous);
  for (const QPointF& point : polygon) {
    const bool pointInside = inside(point);
    if (pointInside) {
      if (!previousInside) clipped.push_back(cut(previous, point));
      clipped.push_back(point);
    } else if (previousInside) {
      clipped.push_back(cut(previous, point));
    }
    previous = point;
    previousInside = pointInside;
  }
  return clipped;
}

QPointF intersectWithVerticalLine(QPointF a, QPointF b, double x) {
  const double dx = b.x() - a.x();
  // Guards the division below; an edge that crosses the line has ends of different x. From (0,0)
  // to (4,2), the crossing at x = 1 is at y = 0.5.
  if (dx == 0) return {x, a.y()};
  return {x, a.y() + (b.y() - a.y()) * (x - a.x()) / dx};
}

QPointF intersectWithHorizontalLine(QPointF a, QPointF b, double y) {
  const double dy = b.y() - a.y();
  if (dy == 0) return {a.x(), y};
  return {a.x() + (b.x() - a.x()) * (y - a.y()) / dy, y};
}

// The shoelace formula; the absolute value makes the direction of the points irrelevant. For
// (1,0), (4,0), (4,4), (1,4) the sum is 24 and the area 12.
double polygonArea(const Polygon& polygon) {
  if (polygon.size() < 3) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const QPointF& a = polygon[i];
    const QPointF& b = polygon[(i + 1) % polygon.size()];
    sum += a.x() * b.y() - b.x() * a.y();
  }
  return std::abs(sum) / 2;
}

// All or nothing: one missing box would shift the index of every later character, and the tape
// would cover the wrong ones.
std::optional<std::vector<ReviewTextCharacterGeometry>> buildTextCharacterGeometries(const DocCardContent& content,
                                                                                     const QString& text) {
  std::vector<ReviewTextCharacterGeometry> geometries;
  int index = 0;
  for (const TextExtractData& piece : content.textExtractData) {
    if (piece.charBounds.size() != static_cast<std::size_t>(piece.text.size())) {
      logSkip(QStringLiteral("复习文字胶带跳过：content=") + content.id +
              QStringLiteral(" 的 charBounds 与 text 长度不一致"));
      return std::nullopt;
    }
    for (const QRectF& box : piece.charBounds) geometries.push_back({index++, piece.pageNumber, box});
  }
  // The pieces together must be as long as the shown text, since the covered ranges index into
  // that text. Lengths are compared, not characters.
  if (index != text.size()) {
    logSkip(QStringLiteral("复习文字胶带跳过：content=") + content.id +
            QStringLiteral(" 的 pickText 与逐字坐标长度不一致"));
    return std::nullopt;
  }
  return geometries;
}

// Tape width against the median height of the covered characters, so that one odd box hardly
// matters. Heights 10, 12 and 20 with a width of 18 give 18 / 12 = 1.5; a width of 60 gives 5,
// held to 2.4. The list must not be empty.
double thicknessFactorOf(std::vector<double> heights, double coordinateWidth) {
  std::sort(heights.begin(), heights.end());
  const double median = heights[heights.size() / 2];
  if (median <= 0) return 1;
  return std::clamp(coordinateWidth / median, 0.35, 2.4);
}

std::vector<ReviewTextTapeOverlay> resolveTextTapeOverlays(const std::vector<Tape>& tapes,
                                                           const DocCardContent& content, const QString& text) {
  if (content.type != EPickType::textExtract || content.textExtractData.empty() || tapes.empty()) return {};
  const auto geometries = buildTextCharacterGeometries(content, text);
  if (!geometries || geometries->empty()) return {};
  std::vector<ReviewTextTapeOverlay> overlays;
  for (const Tape& tape : tapes) {
    const auto polygon = tapePolygonOf(tape);
    if (!polygon) continue;
    // Boxes outside the tape's bounds cannot be covered; skipping them spares the clip.
    const QRectF reach = QPolygonF(QList<QPointF>(polygon->begin(), polygon->end())).boundingRect();
    std::vector<int> covered;
    std::vector<double> heights;
    for (const ReviewTextCharacterGeometry& geometry : *geometries) {
      // Coordinates are per page, so a box at the same place on another page must not match.
      if (geometry.pageNumber != tape.pageNumber) continue;
      const double boxArea = geometry.rect.width() * geometry.rect.height();
      // Written as a negation so that a NaN area is refused along with zero, before it is divided
      // by.
      if (!(boxArea > 0) || !reach.intersects(geometry.rect)) continue;
      // More than half of the box must be covered. On a box of 10 by 20, a tape over 12 of its
      // height covers 120 / 200 = 0.6 and counts; one over 10 gives exactly 0.5 and does not.
      if (ReviewTapeResolver::_intersectPolygonWithRectArea(*polygon, geometry.rect) / boxArea > 0.5) {
        covered.push_back(geometry.index);
        heights.push_back(geometry.rect.height());
      }
    }
    // Also keeps thicknessFactorOf() from taking the median of an empty list.
    if (covered.empty()) continue;
    overlays.push_back({tape.style, tape.color, ReviewTapeResolver::_compressCoveredIndices(std::move(covered)),
                        thicknessFactorOf(std::move(heights), tape.coordinateWidth())});
  }
  return overlays;
}

// The list order is kept, as it becomes the order of stacking from top to bottom. Other content
// types give no segments and so no overlays.
std::vector<ReviewGeometrySegment> collectGeometrySegments(const DocCardContent& content) {
  std::vector<ReviewGeometrySegment> segments;
  if (content.type == EPickType::textExtract) {
    for (const TextExtractData& piece : content.textExtractData)
      for (const QRectF& bounds : piece.bounds) segments.push_back({piece.pageNumber, bounds});
  } else if (content.type == EPickType::rectangleExtract) {
    for (const RectExtractData& data : content.rectExtractData)
      for (const RectExtractPos& pos : data.rect)
        segments.push_back({pos.pageNumber, QRectF(pos.offset, QSizeF(pos.width, pos.height))});
  }
  return segments;
}

// Lays the segments under one another without gaps, each scaled to width 1. Segments of 200 by 100
// and 100 by 100 get tops 0 and 0.5 and heights 0.5 and 1, a total of 1.5. Those without a
// positive width and height are dropped, which also spares a division by zero.
std::vector<ReviewStackedGeometrySegment> buildStackedGeometrySegments(const std::vector<ReviewGeometrySegment>& segments) {
  std::vector<ReviewStackedGeometrySegment> stack;
  double top = 0;
  for (const ReviewGeometrySegment& segment : segments) {
    if (!(segment.rect.width() > 0) || !(segment.rect.height() > 0)) continue;
    const double height = segment.rect.height() / segment.rect.width();
    stack.push_back({segment, top, height});
    top += height;
  }
  return stack;
}

// The shared part must have both width and height, so a tape that merely touches the edge does not
// count.
bool outlineMeetsRect(const Polygon& polygon, const QRectF& rect) {
  QPainterPath outline;
  outline.addPolygon(QPolygonF(QList<QPointF>(polygon.begin(), polygon.end())));
  outline.closeSubpath();
  QPainterPath box;
  box.addRect(rect);
  const QRectF common = outline.intersected(box).boundingRect();
  return common.width() > 0 && common.height() > 0;
}

std::vector<ReviewTapeOverlay> resolveTapeOverlays(const std::vector<Tape>& tapes, const DocCardContent& content) {
  if (tapes.empty()) return {};
  const auto stack = buildStackedGeometrySegments(collectGeometrySegments(content));
  if (stack.empty()) return {};
  const double total = stack.back().top + stack.back().height;
  // The shorter side of the stack, whose width is 1: its height when below 1, otherwise the width.
  // The lower bound keeps the divisor above zero.
  const double base = std::clamp(total, 0.000001, 1.0);
  std::vector<ReviewTapeOverlay> overlays;
  for (const Tape& tape : tapes) {
    const auto polygon = tapePolygonOf(tape);
    if (!polygon) continue;
    // The first segment the tape meets on its page takes the whole tape, even if it reaches into
    // others.
    const auto placed = std::find_if(stack.begin(), stack.end(), [&](const ReviewStackedGeometrySegment& entry) {
      return entry.segment.pageNumber == tape.pageNumber && outlineMeetsRect(*polygon, entry.segment.rect);
    });
    if (placed == stack.end()) continue;
    const QRectF& rect = placed->segment.rect;
    const double w = rect.width();
    // Gives x as a fraction of the width and y as a fraction of the stack's height. With the two
    // segments of 0.5 and 1, the centre of the second maps to x = 0.5 and y = (0.5 + 0.5) / 1.5,
    // about 0.67. Ends outside the segment may fall outside 0 to 1; they are not cut off.
    auto map = [&](QPointF p) { return QPointF((p.x() - rect.left()) / w, ((p.y() - rect.top()) / w + placed->top) / total); };
    // A width of 10 on a segment 100 wide gives 0.1 when the total is 1 or more, and 0.2 when it
    // is 0.5.
    overlays.push_back({tape.style, tape.color, map(tape.start), map(tape.end), tape.coordinateWidth() / w / base});
  }
  // From top to bottom, then left to right by the start point; tapes with the same start keep the
  // order they came in.
  std::stable_sort(overlays.begin(), overlays.end(), [](const ReviewTapeOverlay& a, const ReviewTapeOverlay& b) {
    return a.start.y() != b.start.y() ? a.start.y() < b.start.y() : a.start.x() < b.start.x();
  });
  return overlays;
}

std::optional<ReviewResolvedContentBlock> resolveBlock(const DocCardContent& content, const ReviewTapeGroups& groups) {
  // Canvas content has its own builder and takes no tapes here.
  if (content.type == EPickType::canvas) return buildReviewResolvedContentBlock(content);
  auto display = resolveDisplayData(content);
  if (!display) return std::nullopt;
  static const std::vector<Tape> none;
  const auto group = groups.constFind(content.filePathName);
  // Both choices are lasting objects, so this binds a reference and copies no tapes; the static
  // empty list serves files without tapes.
  const std::vector<Tape>& tapes = group == groups.constEnd() ? none : *group;
  ReviewResolvedContentBlock block;
  block.contentId = content.id;
  block.type = display->type;
  block.text = display->text;
  block.styledCharacters = std::move(display->styledCharacters);
  block.extractPicture = display->extractPicture;
  block.imageAspectRatio = display->imageAspectRatio;
  if (display->type == ReviewResolvedBlockType::text)
    block.textTapeOverlays = resolveTextTapeOverlays(tapes, content, display->text.value_or(QString()));
  else
    block.tapeOverlays = resolveTapeOverlays(tapes, content);
  return block;
}

}  // namespace

// Within a file the tape updated longest ago comes first, and equal times keep the given order.
// The groups can be passed to resolveCardPreview() for several cards, which saves sorting again.
ReviewTapeGroups ReviewTapeResolver::groupTapes(const std::vector<Tape>& tapes) {
  ReviewTapeGroups groups;
  for (const Tape& tape : tapes) groups[tape.filePathName].push_back(tape);
  for (auto& group : groups)
    std::stable_sort(group.begin(), group.end(),
                     [](const Tape& a, const Tape& b) { return a.lastUpdateTime < b.lastUpdateTime; });
  return groups;
}

ReviewResolvedCardPreview ReviewTapeResolver::resolveCardPreview(std::shared_ptr<const DocCardWithDetail> card,
                                                                 const std::vector<Tape>& tapes) const {
  return resolveCardPreview(std::move(card), groupTapes(tapes));
}

ReviewResolvedCardPreview ReviewTapeResolver::resolveCardPreview(std::shared_ptr<const DocCardWithDetail> card,
                                                                 const ReviewTapeGroups& tapes) const {
  ReviewResolvedCardPreview preview;
  // No card gives an empty preview.
  if (!card) return preview;
  for (const auto& content : card->contents)
    if (auto block = content ? resolveBlock(content->content, tapes) : std::nullopt) preview.blocks.push_back(std::move(*block));
  // The title reads the card, so it must be built before the next line moves the pointer away.
  preview.title = buildReviewCardTitle(*card);
  preview.card = std::move(card);
  return preview;
}

const ReviewTapeResolver& ReviewTapeResolver::instance() {
  static const ReviewTapeResolver resolver;
  return resolver;
}

// Ranges include their start but not their end. Indices 5, 1, 2, 2, 3 are sorted to 1, 2, 2, 3, 5
// and give 1 to 4 and 5 to 6; a repeated index does not break a range.
std::vector<ReviewCharacterRange> ReviewTapeResolver::_compressCoveredIndices(std::vector<int> indices) {
  std::vector<ReviewCharacterRange> ranges;
  if (indices.empty()) return ranges;
  std::sort(indices.begin(), indices.end());
  int start = indices.front();
  int previous = start;
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const int index = indices[i];
    if (index != previous && index != previous + 1) {
      ranges.push_back({start, previous + 1});
      start = index;
    }
    previous = index;
  }
  // The loop closes a range when it meets a gap, so the last one is still open here.
  ranges.push_back({start, previous + 1});
  return ranges;
}

// Clips against the left, right, top and bottom sides in turn, each step working on what the last
// one left. Points on a side count as inside. A rectangle without extent, or a polygon wholly
// outside it, gives 0.
double ReviewTapeResolver::_intersectPolygonWithRectArea(const std::vector<QPointF>& polygon, const QRectF& rect) {
  if (polygon.empty() || !(rect.left() < rect.right()) || !(rect.top() < rect.bottom())) return 0;
  Polygon clipped = clipPolygon(
      polygon, [&](QPointF p) { return p.x() >= rect.left(); },
      [&](QPointF a, QPointF b) { return intersectWithVerticalLine(a, b, rect.left()); });
  clipped = clipPolygon(
      clipped, [&](QPointF p) { return p.x() <= rect.right(); },
      [&](QPointF a, QPointF b) { return intersectWithVerticalLine(a, b, rect.right()); });
  clipped = clipPolygon(
      clipped, [&](QPointF p) { return p.y() >= rect.top(); },
      [&](QPointF a, QPointF b) { return intersectWithHorizontalLine(a, b, rect.top()); });
  clipped = clipPolygon(
      clipped, [&](QPointF p) { return p.y() <= rect.bottom(); },
      [&](QPointF a, QPointF b) { return intersectWithHorizontalLine(a, b, rect.bottom()); });
  return polygonArea(clipped);
}
