#pragma once

#include "folira/widgets/e_extract_display_style.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <vector>

// How extractions are marked on screen and in exports: character
// rectangles merged into line rectangles, the fill and border colours
// derived from the content's colour, and text and rectangle highlights in
// the three display styles.
class ExtractHighlightPainter {
 public:
  using BlendMode = QPainter::CompositionMode;

  // One or more rectangles per text line, lines top to bottom, each line
  // left to right; invalid and empty rectangles are dropped.
  static std::vector<QRectF> mergeTextHighlightRects(const std::vector<QRectF>& rects);

  static void drawTextHighlight(QPainter& painter, const QRectF& rect, QColor color, EExtractDisplayStyle style,
                                double underlineOffset, double underlineWidth,
                                std::optional<BlendMode> blendMode = std::nullopt, bool darkMode = false,
                                bool selected = false);
  static void drawRectHighlight(QPainter& painter, const QRectF& rect, QColor color, EExtractDisplayStyle style,
                                std::optional<BlendMode> blendMode = std::nullopt, bool darkMode = false,
                                bool selected = false, double strokeWidth = 1.5);

  static QColor fillColor(QColor color, bool darkMode, bool selected);
  static QColor borderColor(QColor color, bool darkMode = false, bool selected = false);
  // Raises the lightness to the dark-mode floor; a lighter colour stays.
  static QColor _boostColorForDarkMode(QColor color, bool selected, bool border = false);
};
