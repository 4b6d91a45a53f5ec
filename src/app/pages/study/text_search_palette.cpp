/*
 * Holds the two colour sets of the search panel and picks one for a widget. Each set is a
 * function-local static, built on first use and kept until the program ends, so callers may hold
 * the reference and compare addresses to tell whether the set has changed. Nothing here reports a
 * change of theme: a caller has to ask of() again.
 */
#include "pages/study/text_search_palette.h"

#include "theme/app_theme.h"

#include <QWidget>

const TextSearchPalette& TextSearchPalette::light() {
  // The QColor constructor that takes a QRgb ignores the alpha byte, so these colours are all
  // opaque, whether written with six digits or with a leading FF.
  static const TextSearchPalette palette{.headerTop = QColor(0xF7F9FF),
                                         .headerBottom = QColor(0xEEF2FB),
                                         .border = QColor(0xDDE3EE),
                                         .panel = QColor(0xFFFFFF),
                                         .chipBar = QColor(0xE6EAF2),
                                         .chipSelected = QColor(0xFFFFFF),
                                         .text = QColor(0x1F2937),
                                         .secondaryText = QColor(0x6B7280),
                                         .accent = QColor(0x3B6FE0),
                                         .tileBackground = QColor(0xF8FAFD),
                                         .tileSelected = QColor(0xE8EFFD),
                                         .iconSquare = QColor(0xE6ECF7),
                                         .highlightText = QColor(QRgb(0xFF12216B)),
                                         .highlightBackground = QColor(QRgb(0xFFFFE68A))};
  return palette;
}

const TextSearchPalette& TextSearchPalette::dark() {
  // The highlight background alone goes through fromRgba, which keeps the alpha: 0x66 is 102 of
  // 255, or 40 percent, so what lies beneath shows through. QColor::name() without arguments drops
  // the alpha, so this colour cannot be put into a style sheet that way.
  static const TextSearchPalette palette{.headerTop = QColor(0x1E2633),
                                         .headerBottom = QColor(0x18202B),
                                         .border = QColor(0x2C3746),
                                         .panel = QColor(0x141A23),
                                         .chipBar = QColor(0x232D3B),
                                         .chipSelected = QColor(0x34445A),
                                         .text = QColor(0xE8EEF8),
                                         .secondaryText = QColor(0xAAB4C5),
                                         .accent = QColor(0x7BA2FF),
                                         .tileBackground = QColor(0x1A222D),
                                         .tileSelected = QColor(0x22324A),
                                         .iconSquare = QColor(0x263244),
                                         .highlightText = QColor(QRgb(0xFFFFF6B5)),
                                         .highlightBackground = QColor::fromRgba(0x665B4B00)};
  return palette;
}

const TextSearchPalette& TextSearchPalette::of(const QWidget& widget) {
  return AppTheme::isDarkAt(widget) ? dark() : light();
}
