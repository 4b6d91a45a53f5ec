/*
 * Turns the recognised text of one line into glyphs placed where its strokes are. buildLine cleans
 * the text, sorts the strokes from the left and looks for an earlier line just before them. If
 * there is one, the new glyphs continue it with its font size, spacing and centre line; otherwise
 * the settings choose between one uniform size and sizes estimated from the strokes. Equal numbers
 * of strokes and characters allow pairing them one to one, and other counts lay the text over the
 * line as a whole. Building changes no member, so glyphs made earlier in the same run have to be
 * passed in.
 */
#include "services/handwriting/realtime_beautify_line_builder.h"

#include "services/handwriting/beautified_handwriting_layout_helper.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

namespace Layout = BeautifiedHandwritingLayoutHelper;
using Glyph = BeautifiedHandwritingGlyph;
using Reference = _RealtimeBeautifyReferenceLine;

// The trial size at which a sample character is measured; the wanted size is then scaled from it
// in proportion.
constexpr double estimateSize = 100;
constexpr double estimateShare = 0.8;
// The largest ratio between two heights that still count as similar, both for accepting a
// reference line and for the width of a single continued glyph.
constexpr double heightRatioLimit = 1.8;

// The gap that carries on the reference line's average advance. The width of the next glyph comes
// before that of the previous one.
double gapFor(const Reference& s, double nextWidth, double previousWidth) {
  return BeautifiedHandwritingContinuationLayout::resolveGapForInheritedAdvance(s.averageAdvance, s.fontSize, nextWidth,
                                                                                previousWidth);
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A glyph at the stroke's place in its document, on its page and layer.
Glyph glyphAt(const DrawPath& location, const QString& groupId, const QString& text, const QString& family,
              double fontSize, QRgb color, QPointF centre, QSizeF size) {
  // The glyph's offsets hold its centre, which is why the callers pass x + width / 2 and not a
  // left edge.
  const QDateTime now = QDateTime::currentDateTime();
  return {.id = newId(), .groupId = groupId, .studySetId = location.studySetId, .filePathName = location.filePathName,
          .layerId = location.layerId, .pageNumber = location.pageNumber, .positionType = location.positionType,
          .text = text, .fontFamily = family, .fontSize = fontSize, .lineHeight = 1, .color = color,
          .offsetX = centre.x(), .offsetY = centre.y(), .width = size.width(), .height = size.height(), .radian = 0,
          .creationTime = now, .lastUpdateTime = now};
}

QRectF boxOf(const Glyph& glyph) { return Layout::_rectOfGlyph(glyph); }

std::vector<QRectF> rectsOf(const DrawPathList& strokes) {
  std::vector<QRectF> rects;
  for (const auto& stroke : strokes) rects.push_back(RealtimeBeautifyLineBuilder::_resolvePathRect(*stroke));
  return rects;
}

}  // namespace

// Needs at least one glyph, because it divides by their number and reads the last one. Sorting by
// centre first makes that last glyph the rightmost and the differences between neighbours usable
// as advances.
Reference Reference::fromGlyphs(std::vector<Glyph> glyphs) {
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.offsetX < b.offsetX; });
  std::vector<QRectF> boxes;
  double fontSum = 0, widthSum = 0, advanceSum = 0;
  int advances = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    boxes.push_back(boxOf(glyphs[i]));
    fontSum += glyphs[i].fontSize;
    widthSum += glyphs[i].width;
    // Glyphs at the same x give no advance and are left out of the mean: centres at 10, 30, 30 and
    // 60 give (20 + 30) / 2 = 25. If no advance is left, the average width stands in.
    if (i > 0 && glyphs[i].offsetX - glyphs[i - 1].offsetX > 0) {
      advanceSum += glyphs[i].offsetX - glyphs[i - 1].offsetX;
      ++advances;
    }
  }
  const double count = double(glyphs.size());
  const double averageWidth = widthSum / count;
  return {RealtimeBeautifyLineBuilder::_unionRects(boxes), fontSum / count, averageWidth, glyphs.back().width,
          advances > 0 ? advanceSum / advances : averageWidth};
}

RealtimeBeautifyLineBuilder::RealtimeBeautifyLineBuilder(RealtimeBeautifyLineSettings settings, Glyphs storedGlyphs)
    : _settings(std::move(settings)), _storedGlyphs(std::move(storedGlyphs)) {}

QRectF RealtimeBeautifyLineBuilder::_resolvePathRect(const DrawPath& stroke) { return Layout::_rectOfPath(stroke); }

QRectF RealtimeBeautifyLineBuilder::_unionRects(const std::vector<QRectF>& rects) {
  std::vector<std::optional<QRectF>> all(rects.begin(), rects.end());
  return Layout::_unionBounds(all).value_or(QRectF());
}

RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::buildLine(const QString& text, const DrawPathList& line,
                                                                           const Glyphs& runGlyphs) const {
  if (line.empty()) return {};
  QString cleaned = text;
  // Line breaks inside the text are removed too, which joins the parts without a space, as the
  // glyphs form a single row.
  cleaned.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  cleaned = cleaned.trimmed();
  if (cleaned.isEmpty()) return {};
  DrawPathList sorted = line;
  // From here on the front stroke is the leftmost, and stroke i can be paired with character i.
  // The caller's list keeps its own order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return _resolvePathRect(*a).left() < _resolvePathRect(*b).left(); });
  const QStringList characters = Layout::splitCharacters(cleaned);
  const auto reference = _findPreviousReferenceLine(runGlyphs, sorted);
  // Equal counts are taken to mean one stroke per character. Two characters written with nine
  // strokes go to the fallback layouts, which use the strokes' common bounds.
  if (qsizetype(sorted.size()) == characters.size()) {
    if (reference) return _buildAlignedGlyphsForLine(sorted, characters, *reference);
    return _settings.unifySizeAndSpacing ? _buildUnifiedGlyphsForLine(sorted, characters)
                                         : _buildAdaptiveGlyphsForLine(sorted, characters);
  }
  if (reference) return _buildAlignedFallbackGlyphsForLine(sorted, cleaned, *reference);
  return _settings.unifySizeAndSpacing ? _buildUnifiedFallbackGlyphsByRatio(sorted, cleaned)
                                       : _buildFallbackGlyphsForLine(sorted, cleaned);
}

// Collects the visible glyphs that share page, layer, position type and file with the leftmost
// stroke, and summarises each group as a line. Of the groups that end near the strokes' left edge
// at a similar height and level, the closest is returned.
std::optional<Reference> RealtimeBeautifyLineBuilder::_findPreviousReferenceLine(const Glyphs& runGlyphs,
                                                                                 const DrawPathList& sorted) const {
  if (sorted.empty()) return std::nullopt;
  const QRectF n = _unionRects(rectsOf(sorted));
  const double h = std::max(n.height(), 1.0);
  const DrawPath& first = *sorted.front();
  // The map sorts by key, and the keys are ids, so the order of first appearance is kept
  // separately to make the search independent of them.
  std::vector<QString> order;
  std::map<QString, Glyphs> groups;
  const auto consider = [&](const Glyphs& glyphs) {
    for (const Glyph& glyph : glyphs) {
      if (!glyph.isVisible || glyph.pageNumber != first.pageNumber || glyph.layerId != first.layerId ||
          glyph.positionType != first.positionType || glyph.filePathName != first.filePathName) {
        continue;
      }
      // A glyph without a group stands as a line of its own under its id.
      const QString key = glyph.groupId.isEmpty() ? glyph.id : glyph.groupId;
      if (!groups.contains(key)) order.push_back(key);
      groups[key].push_back(glyph);
    }
  };
  consider(_storedGlyphs);
  consider(runGlyphs);
  std::optional<Reference> best;
  double bestDistance = 0;
  for (const QString& key : order) {
    const Reference s = Reference::fromGlyphs(groups[key]);
    const double H = s.bounds.height();
    const double d = n.left() - s.bounds.right();
    // Raised to 1 for the ratio below, which would otherwise divide by zero for a flat reference.
    const double raisedH = std::max(H, 1.0);
    // A negative distance means that the strokes begin before the reference ends, which is allowed
    // to a small degree. With heights of 40 and 50 and an average advance of 30, the distance may
    // run from -7.2 to 80, and the centres may differ by 27.5 vertically.
    if (d < -std::max(0.18 * std::min(h, H), 4.0)) continue;
    if (d > std::max(1.6 * std::max(h, H), 1.5 * s.averageAdvance)) continue;
    if (std::max(h, raisedH) / std::min(h, raisedH) > heightRatioLimit) continue;
    if (std::abs(s.bounds.center().y() - n.center().y()) > 0.55 * std::max(h, H)) continue;
    // The distance is signed and the strokes' left edge is the same for each group, so the group
    // reaching furthest right is preferred, and a slight overlap beats a gap.
    const bool nearer = !best || d < bestDistance;
    const bool tiedFurtherRight = best && std::abs(d - bestDistance) < 0.001 && s.bounds.right() > best->bounds.right();
    if (nearer || tiedFurtherRight) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// Only the first character is measured, and it stands for the whole text. A target height of 30
// and a sample measuring 100 at the trial size give 30 / 100 * 100 * 0.8 = 24. The result stays
// within 8 and 40.
double RealtimeBeautifyLineBuilder::_estimateFontSizeForTargetHeight(QRgb color, const QString& text,
                                                                     double targetHeight) const {
  const QStringList characters = Layout::splitCharacters(text);
  const QString sample = characters.isEmpty() ? QStringLiteral("中") : characters.front();
  const QSizeF measured =
      Layout::measureGlyphVisualSize(sample, {_settings.fontFamily, estimateSize, 1, 0, color});
  // The larger side counts, so a flat character such as 一 does not produce a huge font size, and
  // the floor of 1 prevents a division by zero.
  const double v = std::max({measured.height(), measured.width(), 1.0});
  return std::clamp(targetHeight / v * estimateSize * estimateShare, 8.0, 40.0);
}

// Size and spacing come from the settings; the strokes supply only the centre, the colour, the
// least height and the place in the document. No stroke is looked up per character, so the two
// counts need not agree.
RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildUnifiedGlyphsForLine(
    const DrawPathList& sorted, const QStringList& characters) const {
  const QRectF u = _unionRects(rectsOf(sorted));
  const DrawPath& first = *sorted.front();
  const BeautifiedHandwritingStyle style{_settings.fontFamily, _settings.fontSize, 1, _settings.charSpacing, first.color};
  std::vector<QSizeF> sizes;
  double tallest = 0, total = 0;
  for (const QString& character : characters) {
    sizes.push_back(Layout::_measureChar(character, style));
    tallest = std::max(tallest, sizes.back().height());
    total += sizes.back().width();
  }
  const std::vector<double> gaps = Layout::_resolveCharGaps(sizes, true, _settings.charSpacing);
  // The gaps must be in the total before the start is computed, or the row would sit too far
  // right. A total of 90 around a centre of 200 starts at 155.
  for (double gap : gaps) total += gap;
  const double height = std::max(u.height(), tallest);
  const QString groupId = newId();
  Glyphs glyphs;
  double x = u.center().x() - total / 2;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    const double width = sizes[std::size_t(i)].width();
    glyphs.push_back(glyphAt(first, groupId, characters[i], _settings.fontFamily, _settings.fontSize, first.color,
                             {x + width / 2, u.center().y()}, {std::max(width, 1.0), height}));
    x += width + (std::size_t(i) < gaps.size() ? gaps[std::size_t(i)] : 0);
  }
  return glyphs;
}

RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildUnifiedFallbackGlyphsByRatio(
    const DrawPathList& sorted, const QString& text) const {
  const QStringList characters = Layout::splitCharacters(text);
  if (characters.isEmpty()) return {};
  return _buildUnifiedGlyphsForLine(sorted, characters);
}

// Reads one stroke per character, so there must be at least as many strokes as characters, which
// buildLine ensures. Each glyph gets its own size and colour and is centred on its stroke, so
// sizes can vary along the line.
RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildAdaptiveGlyphsForLine(
    const DrawPathList& sorted, const QStringList& characters) const {
  const QString groupId = newId();
  Glyphs glyphs;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    const DrawPath& stroke = *sorted[std::size_t(i)];
    const QRectF r = _resolvePathRect(stroke);
    const double size = _estimateFontSizeForTargetHeight(stroke.color, characters[i], r.height());
    const QSizeF measured = Layout::_measureChar(characters[i], {_settings.fontFamily, size, 1, 0, stroke.color});
    glyphs.push_back(glyphAt(stroke, groupId, characters[i], _settings.fontFamily, size, stroke.color, r.center(),
                             {std::max({r.width(), measured.width(), 1.0}),
                              std::max({r.height(), measured.height(), 1.0})}));
  }
  return glyphs;
}

RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildFallbackGlyphsForLine(const DrawPathList& sorted,
                                                                                             const QString& text) const {
  const QRectF u = _unionRects(rectsOf(sorted));
  const QRgb color = sorted.front()->color;
  const double size = _estimateFontSizeForTargetHeight(color, text, u.height());
  const QStringList characters = Layout::splitCharacters(text);
  double spacing = 0;
  if (characters.size() >= 2) {
    double widths = 0;
    for (const QString& character : characters) {
      widths += Layout::_measureChar(character, {_settings.fontFamily, size, 1, 0, color}).width();
    }
    // Spreads the width left over by the characters: strokes 200 wide and 4 characters totalling
    // 160 give 10 each. Text wider than the strokes would give a negative value, so the spacing is
    // held at 1% of the font size or more.
    spacing = std::max((u.width() - widths) / double(characters.size()), size * 0.01);
  }
  return Layout::buildGlyphsFromDrawPaths(text, sorted, {_settings.fontFamily, size, 1, spacing, color});
}

// Continues the reference line from its right edge, on its centre line and in its font size. Needs
// at least one character and a stroke for each; the strokes give colour and document place but not
// the position, except that a lone stroke also influences its glyph's width.
RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildAlignedGlyphsForLine(
    const DrawPathList& sorted, const QStringList& characters, const Reference& s) const {
  const DrawPath& first = *sorted.front();
  const BeautifiedHandwritingStyle style{_settings.fontFamily, s.fontSize, 1, 0, first.color};
  std::vector<double> widths;
  double tallest = 1;
  for (const QString& character : characters) {
    const QSizeF measured = Layout::_measureChar(character, style);
    widths.push_back(std::max(measured.width(), 1.0));
    tallest = std::max(tallest, measured.height());
  }
  const double height = std::max({_unionRects(rectsOf(sorted)).height(), s.bounds.height(), tallest});
  const QString groupId = newId();
  Glyphs glyphs;
  // The reference's last glyph acts as the previous one, so the join is spaced like the gaps
  // inside the line.
  double x = s.bounds.right() + gapFor(s, widths.front(), s.lastGlyphWidth);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const DrawPath& stroke = *sorted[i];
    double width = widths[i];
    if (widths.size() == 1) {
      const QRectF r = _resolvePathRect(stroke);
      const double a = std::max(r.height(), 1.0), b = std::max(s.bounds.height(), 1.0);
      const bool close = std::max(a, b) / std::min(a, b) <= heightRatioLimit;
      // At a similar height the glyph may widen towards the stroke, but not past the reference's
      // rhythm: measured 18, average width 20, stroke 40 and advance 24 give 34, capped at 24. At
      // a clearly different height it simply covers the stroke.
      width = close ? std::min(std::max({width, s.averageGlyphWidth, 0.85 * r.width()}),
                               std::max({s.averageAdvance, width, s.averageGlyphWidth}))
                    : std::max(width, r.width());
    }
    glyphs.push_back(glyphAt(stroke, groupId, characters[qsizetype(i)], _settings.fontFamily, s.fontSize,
                             stroke.color, {x + width / 2, s.bounds.center().y()}, {width, height}));
    x += width + (i + 1 < widths.size() ? gapFor(s, widths[i + 1], widths[i]) : 0);
  }
  return glyphs;
}

// For unequal counts the text is first laid out over the strokes and then moved as a block to the
// end of the reference line.
RealtimeBeautifyLineBuilder::Glyphs RealtimeBeautifyLineBuilder::_buildAlignedFallbackGlyphsForLine(
    const DrawPathList& sorted, const QString& text, const Reference& s) const {
  const QRgb color = sorted.front()->color;
  const BeautifiedHandwritingStyle measureStyle{_settings.fontFamily, s.fontSize, 1, 0, color};
  const QStringList characters = Layout::splitCharacters(text);
  double spacing = 0;
  if (characters.size() >= 2) {
    double sum = 0;
    // The style holds a single spacing for the whole text, so the gaps of all neighbouring pairs
    // are averaged: gaps of 2 and 4 give 3.
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
      sum += gapFor(s, Layout::_measureChar(characters[i + 1], measureStyle).width(),
                    Layout::_measureChar(characters[i], measureStyle).width());
    }
    spacing = sum / double(characters.size() - 1);
  }
  Glyphs glyphs = Layout::buildGlyphsFromDrawPaths(text, sorted, measureStyle.copyWith({.charSpacing = spacing}));
  if (glyphs.empty()) return {};
  std::vector<QRectF> boxes;
  for (const Glyph& glyph : glyphs) boxes.push_back(boxOf(glyph));
  const QRectF g = _unionRects(boxes);
  // The offset brings the block's left edge to the reference's right edge plus one gap, and its
  // centre onto the reference's centre line. All glyphs move by the same amount, so the spacing
  // between them is kept.
  const double dx = s.bounds.right() + gapFor(s, glyphs.front().width, s.lastGlyphWidth) - g.left();
  const double dy = s.bounds.center().y() - g.center().y();
  for (Glyph& glyph : glyphs) {
    glyph.offsetX += dx;
    glyph.offsetY += dy;
  }
  return glyphs;
}
