/*
 * Turns recognised text into one positioned glyph per character over the area of its source
 * strokes and glyphs, and reads glyphs back as lines of text. Building groups the source boxes
 * into line bands, measures the characters, derives line heights and gaps, and centres the block
 * and each line on the sources' common bounds. Both directions decide through nearestBand what
 * stands on the same line. Nothing is kept between calls, and sizes, line heights and bands are
 * parallel lists indexed by text line.
 */
#include "services/handwriting/beautified_handwriting_layout_helper.h"

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "folira/canvas_text_editor/text_font_families.h"
#include "utils/pdf_ex_paragraph.h"

#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace BeautifiedHandwritingLayoutHelper {

namespace {

// A band of source boxes that stand on one line.
struct _SourceLineBounds {
  double top;
  double bottom;
  std::vector<double> heights;
  // Divided by count this gives the mean centre that nearestBand compares; count starts at 1, so
  // the division is always defined.
  double centerYSum;
  int count;

  static _SourceLineBounds fromBox(const QRectF& box) {
    // A horizontal dash has a box of height 0; the floor of 1 keeps such a box from giving its
    // line no height.
    const double h = std::max(box.height(), 1.0);
    return {box.top(), box.bottom(), {h}, box.top() + h / 2, 1};
  }
  void include(const QRectF& box) {
    top = std::min(top, box.top());
    bottom = std::max(bottom, box.bottom());
    heights.push_back(std::max(box.height(), 1.0));
    centerYSum += box.top() + box.height() / 2;
    ++count;
  }
  double representativeHeight() const {
    std::vector<double> sorted = heights;
    std::sort(sorted.begin(), sorted.end());
    // The median keeps one tall box from stretching the line: heights 20, 22 and 90 give 22. With
    // an even count the upper of the two middle values is taken. The list holds at least the
    // height from fromBox.
    return sorted[sorted.size() / 2];
  }
};

struct _GlyphLineGroup {
  // These point into the caller's glyph list, which must stay alive and unchanged as long as the
  // group is used.
  std::vector<const BeautifiedHandwritingGlyph*> glyphs;
  double top;
  double bottom;

  void add(const BeautifiedHandwritingGlyph& glyph) {
    glyphs.push_back(&glyph);
    top = std::min(top, glyph.offsetY - glyph.height / 2);
    bottom = std::max(bottom, glyph.offsetY + glyph.height / 2);
  }
  double representativeHeight() const {
    double largest = 0;
    for (const auto* glyph : glyphs) largest = std::max(largest, glyph->height);
    return largest;
  }
  QString text() const {
    std::vector<const BeautifiedHandwritingGlyph*> ordered = glyphs;
    // offsetX is the centre of a glyph, so reading order follows the centres; equal ones keep the
    // order in which they were added.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->offsetX < b->offsetX; });
    QString joined;
    for (const auto* glyph : ordered) joined += glyph->text;
    return joined;
  }
};

// Index of the band or group a box joins: it overlaps by a fifth of the
// smaller height, or its centre lies near; the nearest centre wins, the
// earliest on ties.
template <typename Bands, typename Describe>
std::optional<std::size_t> nearestBand(const Bands& bands, double top, double bottom, double height, Describe describe) {
  std::optional<std::size_t> best;
  double bestDistance = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const auto [bandTop, bandBottom, bandHeight, centre] = describe(bands[i]);
    // Negative when the box and the band do not touch; the value is then the gap between them.
    const double overlap = std::min(bottom, bandBottom) - std::max(top, bandTop);
    const double smaller = std::min(height, bandHeight);
    const double distance = std::abs(centre - (top + height / 2));
    // With heights of 10, a box from 0 to 10 joins a band from 7 to 17, since the overlap of 3
    // reaches the needed 2. A band from 9 to 19 is refused: the overlap is 1 and the centres lie 9
    // apart, more than 7.5.
    const bool candidate = (smaller > 0 && overlap >= 0.2 * smaller) ||
                           distance <= std::max(0.75 * bandHeight, 0.75 * height);
    // The strict comparison is what lets the earliest band win a tie.
    if (candidate && (!best || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Gives exactly lineCount bands as soon as there is one source, so the caller may index them by
// text line; without sources the list stays empty. Surplus bands are cut from the bottom, and
// missing ones repeat the lowest: bands A and B for four lines become A, B, B, B.
std::vector<_SourceLineBounds> _resolveSourceLineBounds(const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                        const DrawPathList& strokes, std::size_t lineCount) {
  std::vector<QRectF> boxes;
  for (const auto& stroke : strokes) boxes.push_back(_rectOfPath(*stroke));
  for (const auto& glyph : glyphs) boxes.push_back(_rectOfGlyph(glyph));
  // Bands grow greedily and each new box changes the band it joins, so the order of the boxes
  // affects the result; going from top to bottom makes it independent of the order in which
  // strokes were drawn, except for equal tops.
  std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
  std::vector<_SourceLineBounds> bands;
  for (const QRectF& box : boxes) {
    const auto band = nearestBand(bands, box.top(), box.bottom(), box.height(), [](const _SourceLineBounds& b) {
      return std::tuple(b.top, b.bottom, std::max(b.bottom - b.top, 1.0), b.centerYSum / b.count);
    });
    if (band) bands[*band].include(box);
    else bands.push_back(_SourceLineBounds::fromBox(box));
  }
  std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
  if (bands.size() > lineCount) bands.resize(lineCount);
  while (!bands.empty() && bands.size() < lineCount) bands.push_back(bands.back());
  return bands;
}

std::optional<QRectF> boundsOfPoints(const DrawPath& stroke) {
  if (!stroke.pointList() || stroke.pointList()->empty()) return std::nullopt;
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  for (const StrokePoint& p : stroke.pointList()->points()) {
    left = std::min(left, p.x + stroke.offsetXOfPage);
    top = std::min(top, p.y + stroke.offsetYOfPage);
    right = std::max(right, p.x + stroke.offsetXOfPage);
    bottom = std::max(bottom, p.y + stroke.offsetYOfPage);
  }
  // A NaN coordinate loses every comparison and drops out, so a bound stays infinite when its axis
  // has no usable number. An infinite coordinate also makes the whole box unusable.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return std::nullopt;
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<QRectF> _boundsOfPaths(const DrawPathList& strokes) {
  std::vector<std::optional<QRectF>> boxes;
  // A stroke without usable points adds nothing here, although _rectOfPath still gives it a box
  // for the line bands. If there are only such strokes and no glyphs, buildGlyphsFromSources finds
  // no area and returns nothing.
  for (const auto& stroke : strokes) boxes.push_back(boundsOfPoints(*stroke));
  return _unionBounds(boxes);
}

std::optional<QRectF> _boundsOfGlyphs(const std::vector<BeautifiedHandwritingGlyph>& glyphs) {
  std::vector<std::optional<QRectF>> boxes;
  // The common area takes the rotation of a glyph into account, while the line bands use its
  // unrotated box.
  for (const auto& glyph : glyphs) boxes.push_back(_rotatedBounds(_rectOfGlyph(glyph), glyph.radian));
  return _unionBounds(boxes);
}

// The lines of the text, each split into characters; lines without any
// character are dropped, a line of spaces stays.
std::vector<QStringList> linesOf(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  std::vector<QStringList> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    QStringList characters = splitCharacters(line);
    // The text "a\n\nb" thus gives two lines, and the blank one leaves no gap in the layout.
    if (!characters.isEmpty()) lines.push_back(std::move(characters));
  }
  return lines;
}

}  // namespace

QStringList resolveFontFallbacks(const QString& family) {
  const QStringList system{QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI")};
  // The font itself is left out of its own fallback list.
  if (family == QLatin1String("NotoSansSC")) return system;
  if (isKnownFontFamily(family)) return QStringList{QStringLiteral("NotoSansSC")} + system;
  return {QStringLiteral("NotoSansSC")};
}

QStringList splitCharacters(const QString& text) {
  QStringList characters;
  // Splitting by QChar would tear surrogate pairs and combining marks apart; an "e" followed by
  // U+0301 must become one glyph, not two.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (end > start) characters << text.mid(start, end - start);
    start = end;
  }
  return characters;
}

QSizeF _measureChar(const QString& text, const BeautifiedHandwritingStyle& style, bool clampToFontSize) {
  const StyledCharacterList characters{StyledCharacter(
      text, TextStyle{.fontFamily = style.fontFamily, .fontSize = style.fontSize, .color = style.color})};
  const PdfExParagraph paragraph(characters, 3 * style.fontSize, false, resolveFontFallbacks(style.fontFamily));
  // With a line height of 1.0 a line is as high as the font size.
  const double width = paragraph.naturalWidth();
  const double height = style.fontSize;
  // At font size 20, a character 5 wide is reported as 9 × 20 with the floors and as 5 × 20
  // without them. The wider value keeps narrow characters from crowding their neighbours in a
  // built line.
  if (clampToFontSize) return {std::max(width, 0.45 * style.fontSize), std::max(height, style.fontSize)};
  return {std::max(width, 1.0), std::max(height, 1.0)};
}

QSizeF measureGlyphVisualSize(const QString& text, const BeautifiedHandwritingStyle& style) {
  return _measureChar(text, style, false);
}

std::vector<double> _resolveCharGaps(const std::vector<QSizeF>& sizes, bool spacingIsRatio, double charSpacing) {
  std::vector<double> gaps;
  const double ratio = std::clamp(charSpacing, 0.95, 3.0);
  // Gaps lie between neighbours, so there is one fewer than there are characters. Writing the
  // bound as i + 1 also covers an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    // For widths 20 and 10 a ratio of 1.2 gives 15 × 0.2 = 3. A ratio of 0.5 is raised to 0.95 and
    // gives -0.75, a slight overlap. An absolute spacing is used as it is, without these limits.
    gaps.push_back(spacingIsRatio ? (sizes[i].width() + sizes[i + 1].width()) * 0.5 * (ratio - 1) : charSpacing);
  }
  return gaps;
}

QRectF _rectOfPath(const DrawPath& stroke) {
  if (auto bounds = boundsOfPoints(stroke)) return *bounds;
  // Without usable points the stored offset and size stand in, at least 1 × 1, so the stroke still
  // takes part in the line bands.
  return {stroke.offsetXOfPage, stroke.offsetYOfPage, std::max(stroke.width, 1.0), std::max(stroke.height, 1.0)};
}

QRectF _rectOfGlyph(const BeautifiedHandwritingGlyph& glyph) {
  return {glyph.offsetX - glyph.width / 2, glyph.offsetY - glyph.height / 2, glyph.width, glyph.height};
}

QRectF _rotatedBounds(const QRectF& rect, double radian) {
  if (radian == 0) return rect;
  const QPointF centre = rect.center();
  const double c = std::cos(radian), s = std::sin(radian);
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  // Turning the corners about the centre gives the upright box around the turned one: 40 × 10 at a
  // quarter turn becomes 10 × 40 with the same centre.
  for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
    const QPointF d = corner - centre;
    const QPointF turned(centre.x() + d.x() * c - d.y() * s, centre.y() + d.x() * s + d.y() * c);
    left = std::min(left, turned.x());
    top = std::min(top, turned.y());
    right = std::max(right, turned.x());
    bottom = std::max(bottom, turned.y());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Entries without a value are skipped, so the result has none only when no entry holds a
// rectangle. Single points count: (5, 5) and (9, 2) give a box from (5, 2) to (9, 5).
std::optional<QRectF> _unionBounds(const std::vector<std::optional<QRectF>>& rects) {
  std::optional<QRectF> united;
  for (const auto& rect : rects) {
    // Not QRectF::united, which passes over rectangles of no size.
    if (rect && united) {
      united = QRectF(QPointF(std::min(united->left(), rect->left()), std::min(united->top(), rect->top())),
                      QPointF(std::max(united->right(), rect->right()), std::max(united->bottom(), rect->bottom())));
    } else if (rect) {
      united = *rect;
    }
  }
  return united;
}

std::vector<BeautifiedHandwritingGlyph> buildGlyphsFromSources(bool spacingIsRatio, const QString& text,
                                                               const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                               const DrawPathList& strokes,
                                                               const BeautifiedHandwritingStyle& style) {
  // Text of nothing but white space gives no glyphs, but a line of spaces between other lines is
  // kept and takes up its height.
  if ((glyphs.empty() && strokes.empty()) || text.trimmed().isEmpty()) return {};
  const std::optional<QRectF> area = _unionBounds({_boundsOfPaths(strokes), _boundsOfGlyphs(glyphs)});
  if (!area) return {};
  const std::vector<QStringList> lines = linesOf(text);
  if (lines.empty()) return {};
  // At least one source exists at this point, so there is a band for each text line and bands[i]
  // below is valid.
  const auto bands = _resolveSourceLineBounds(glyphs, strokes, lines.size());
  std::vector<std::vector<QSizeF>> sizes;
  std::vector<double> lineHeights;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto& lineSizes = sizes.emplace_back();
    double tallest = 0;
    for (const QString& character : lines[i]) {
      lineSizes.push_back(_measureChar(character, style));
      tallest = std::max(tallest, lineSizes.back().height());
    }
    // The line is as high as the typical source box of its band, but never lower than its tallest
    // character, so small handwriting does not squeeze a larger font.
    lineHeights.push_back(std::max(bands[i].representativeHeight(), tallest));
  }
  double blockHeight = lineHeights[0];
  // Each line but the last counts with its line spacing, the last with its bare height: three
  // lines of 20 at a factor of 1.5 give 30 + 30 + 20 = 80. The step of y at the end of the layout
  // loop must follow the same rule, or the block is no longer centred.
  for (std::size_t i = 1; i < lines.size(); ++i) blockHeight += lineHeights[i - 1] * style.lineHeight;
  const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QDateTime now = QDateTime::currentDateTime();
  BeautifiedHandwritingGlyph location{};
  // The first stroke, or without strokes the first glyph, decides study set, file, layer and page
  // for the whole result, so the sources are expected to share them.
  if (!strokes.empty()) {
    const DrawPath& first = *strokes.front();
    location = {.studySetId = first.studySetId, .filePathName = first.filePathName, .layerId = first.layerId,
                .pageNumber = first.pageNumber, .positionType = first.positionType};
  } else {
    location = glyphs.front();
  }
  std::vector<BeautifiedHandwritingGlyph> built;
  // Text larger than the source area sticks out equally above and below; it is not scaled down.
  double y = area->center().y() - blockHeight / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<double> gaps = _resolveCharGaps(sizes[i], spacingIsRatio, style.charSpacing);
    double lineWidth = 0;
    for (const QSizeF& size : sizes[i]) lineWidth += size.width();
    for (double gap : gaps) lineWidth += gap;
    // Widths 20 and 10 with a gap of 3 make a line of 33. Around a centre of 100 it starts at
    // 83.5, and the glyph centres fall on 93.5 and 111.5.
    double x = area->center().x() - lineWidth / 2;
    for (qsizetype k = 0; k < lines[i].size(); ++k) {
      const double width = sizes[i][std::size_t(k)].width();
      // Offsets store the centre of a glyph, hence the added halves; _rectOfGlyph takes them off
      // again. The glyphs share one group id, and each gets an id of its own.
      built.push_back({.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .groupId = groupId,
                       .studySetId = location.studySetId, .filePathName = location.filePathName,
                       .layerId = location.layerId, .pageNumber = location.pageNumber,
                       .positionType = location.positionType, .text = lines[i][k], .fontFamily = style.fontFamily,
                       .fontSize = style.fontSize, .lineHeight = style.lineHeight, .color = style.color,
                       .offsetX = x + width / 2, .offsetY = y + lineHeights[i] / 2, .width = std::max(width, 1.0),
                       .height = lineHeights[i], .radian = 0, .creationTime = now, .lastUpdateTime = now});
      // gaps is one shorter than the line, so the last character has no gap after it.
      x += width + (std::size_t(k) < gaps.size() ? gaps[std::size_t(k)] : 0);
    }
    y += lineHeights[i] * style.lineHeight;
  }
  return built;
}

std::vector<BeautifiedHandwritingGlyph> buildGlyphsFromDrawPaths(const QString& text, const DrawPathList& strokes,
                                                                 const BeautifiedHandwritingStyle& style) {
  // False makes charSpacing an absolute gap here: 0 sets the measured widths edge to edge.
  return buildGlyphsFromSources(false, text, {}, strokes, style);
}

QString buildRecognizedTextFromGlyphs(const std::vector<BeautifiedHandwritingGlyph>& glyphs) {
  std::vector<const BeautifiedHandwritingGlyph*> byY;
  for (const auto& glyph : glyphs) byY.push_back(&glyph);
  // Feeding the glyphs by their centres from top to bottom lets each group gather its line before
  // lower glyphs arrive.
  std::stable_sort(byY.begin(), byY.end(), [](auto* a, auto* b) { return a->offsetY < b->offsetY; });
  std::vector<_GlyphLineGroup> groups;
  for (const auto* glyph : byY) {
    const double top = glyph->offsetY - glyph->height / 2;
    const auto group = nearestBand(groups, top, top + glyph->height, glyph->height, [](const _GlyphLineGroup& g) {
      // The centre is the middle of the group's present extent, not a mean over its glyphs, so it
      // can shift with each glyph added.
      return std::tuple(g.top, g.bottom, g.representativeHeight(), (g.top + g.bottom) / 2);
    });
    if (group) groups[*group].add(*glyph);
    else groups.push_back({{glyph}, top, top + glyph->height});
  }
  // Groups arise in the order of glyph centres, but a tall glyph can reach higher than one before
  // it, so they are sorted again by their top edge.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
  QStringList lines;
  for (const auto& group : groups) lines << group.text();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace BeautifiedHandwritingLayoutHelper

double BeautifiedHandwritingContinuationLayout::resolveGapForInheritedAdvance(double advance, double fontSize,
                                                                              double nextWidth, double previousWidth) {
  // The advance is a distance between centres, so half of each width comes off: 20 × 1.02 - (10 +
  // 14) / 2 = 8.4. Two widths of 30 would give -9.6, and at font size 20 the floor makes that 0.2,
  // so the gap stays positive.
  return std::max(advance * 1.02 - (previousWidth + nextWidth) / 2, std::max(fontSize, 1.0) * 0.01);
}
