#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"

#include <QRectF>
#include <QStringList>

#include <optional>
#include <vector>

// The style settings of realtime beautification that the line layouts read.
struct RealtimeBeautifyLineSettings {
  QString fontFamily;
  double fontSize;
  // A ratio of the glyphs' own spacing.
  double charSpacing;
  bool unifySizeAndSpacing;
};

// A summary of a line of glyphs that a new line may continue.
struct _RealtimeBeautifyReferenceLine {
  QRectF bounds;
  double fontSize;
  double averageGlyphWidth;
  double lastGlyphWidth;
  double averageAdvance;

  static _RealtimeBeautifyReferenceLine fromGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs);
};

// Turns one recognised line of strokes into glyphs: one glyph per stroke
// when the counts agree, else the text spread over the strokes; a line that
// continues an earlier beautified line takes that line's size, level and
// spacing.
class RealtimeBeautifyLineBuilder {
 public:
  using Glyphs = std::vector<BeautifiedHandwritingGlyph>;

  // storedGlyphs: the glyphs of the strokes' document in the glyph store.
  RealtimeBeautifyLineBuilder(RealtimeBeautifyLineSettings settings, Glyphs storedGlyphs);

  // The recognised text without line breaks and trimmed; empty when it
  // gives no glyph. runGlyphs: the glyphs of the earlier lines of the run.
  Glyphs buildLine(const QString& text, const DrawPathList& line, const Glyphs& runGlyphs) const;

  std::optional<_RealtimeBeautifyReferenceLine> _findPreviousReferenceLine(const Glyphs& runGlyphs,
                                                                           const DrawPathList& sorted) const;
  Glyphs _buildUnifiedGlyphsForLine(const DrawPathList& sorted, const QStringList& characters) const;
  Glyphs _buildAdaptiveGlyphsForLine(const DrawPathList& sorted, const QStringList& characters) const;
  Glyphs _buildUnifiedFallbackGlyphsByRatio(const DrawPathList& sorted, const QString& text) const;
  Glyphs _buildFallbackGlyphsForLine(const DrawPathList& sorted, const QString& text) const;
  Glyphs _buildAlignedGlyphsForLine(const DrawPathList& sorted, const QStringList& characters,
                                    const _RealtimeBeautifyReferenceLine& reference) const;
  Glyphs _buildAlignedFallbackGlyphsForLine(const DrawPathList& sorted, const QString& text,
                                            const _RealtimeBeautifyReferenceLine& reference) const;
  double _estimateFontSizeForTargetHeight(QRgb color, const QString& text, double targetHeight) const;

  static QRectF _resolvePathRect(const DrawPath& stroke);
  static QRectF _unionRects(const std::vector<QRectF>& rects);

 private:
  RealtimeBeautifyLineSettings _settings;
  Glyphs _storedGlyphs;
};
