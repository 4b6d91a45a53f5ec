#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "services/handwriting/beautified_handwriting_style.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How beautified glyphs are set: a recognised text laid out as one glyph
// per character over the area of its sources, characters measured with the
// text layout, and glyphs read back as text. Lengths are in the units of
// the sources' surface.
namespace BeautifiedHandwritingLayoutHelper {

// The families a glyph of the beautify font falls back to for characters
// the font lacks. Every list names "NotoSansSC" or starts from it, whose
// face, Noto Sans CJK SC, is thus the last fallback: "PingFang SC" and
// "Microsoft YaHei UI" are not on this platform.
QStringList resolveFontFallbacks(const QString& family);

// With spacingIsRatio the style's charSpacing is a ratio of the
// neighbouring widths, else an absolute gap.
std::vector<BeautifiedHandwritingGlyph> buildGlyphsFromSources(bool spacingIsRatio, const QString& text,
                                                               const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                               const DrawPathList& strokes,
                                                               const BeautifiedHandwritingStyle& style);
std::vector<BeautifiedHandwritingGlyph> buildGlyphsFromDrawPaths(const QString& text, const DrawPathList& strokes,
                                                                 const BeautifiedHandwritingStyle& style);
QSizeF measureGlyphVisualSize(const QString& text, const BeautifiedHandwritingStyle& style);
QString buildRecognizedTextFromGlyphs(const std::vector<BeautifiedHandwritingGlyph>& glyphs);

// With the floors, at least 0.45 × the font size wide and the font size
// high; without them at least 1 × 1.
QSizeF _measureChar(const QString& text, const BeautifiedHandwritingStyle& style, bool clampToFontSize = true);
std::vector<double> _resolveCharGaps(const std::vector<QSizeF>& sizes, bool spacingIsRatio, double charSpacing);
// User-perceived characters.
QStringList splitCharacters(const QString& text);
QRectF _rectOfPath(const DrawPath& stroke);
QRectF _rectOfGlyph(const BeautifiedHandwritingGlyph& glyph);
QRectF _rotatedBounds(const QRectF& rect, double radian);
std::optional<QRectF> _unionBounds(const std::vector<std::optional<QRectF>>& rects);

}  // namespace BeautifiedHandwritingLayoutHelper

namespace BeautifiedHandwritingContinuationLayout {

// The gap that puts two glyphs' centres 1.02 × the inherited advance apart,
// at least 0.01 × the font size.
double resolveGapForInheritedAdvance(double advance, double fontSize, double nextWidth, double previousWidth);

}  // namespace BeautifiedHandwritingContinuationLayout
