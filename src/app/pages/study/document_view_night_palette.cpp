/*
 * Holds two fixed sets of colours and picks between them by the theme in force at a given widget.
 * Each set is built on first use and lives until the program ends, so callers may keep the
 * reference.
 */
#include "pages/study/document_view_night_palette.h"

#include "theme/app_theme.h"

#include <QWidget>

const DocumentViewNightPalette& DocumentViewNightPalette::light() {
  static const DocumentViewNightPalette palette{
      .headerBackground = QColor(QRgb(0xFFEEEEEE)),
      .surface = QColor(QRgb(0xFFFFFFFF)),
      .divider = QColor(QRgb(0xFFE0E0E0)),
      .selectedBackground = QColor(QRgb(0xFFEDE7F6)),
      .iconColor = QColor(QRgb(0xFF1E1E1E)),
      .titleColor = QColor(QRgb(0xFF000000)),
      .mutedColor = QColor(0, 0, 0, 97),
  };
  return palette;
}

const DocumentViewNightPalette& DocumentViewNightPalette::dark() {
  static const DocumentViewNightPalette palette{
      .headerBackground = QColor(QRgb(0xFF141B2A)),
      .surface = QColor(QRgb(0xFF111827)),
      .divider = QColor(QRgb(0xFF2A3548)),
      .selectedBackground = QColor(QRgb(0xFF1E3A8A)),
      .iconColor = QColor(QRgb(0xFFE8EEF8)),
      .titleColor = QColor(QRgb(0xFFE8EEF8)),
      .mutedColor = QColor(QRgb(0xFFAAB4C5)),
  };
  return palette;
}

// A reference obtained earlier does not follow a theme change, so ask again after one.
const DocumentViewNightPalette& DocumentViewNightPalette::of(const QWidget& widget) {
  return AppTheme::isDarkAt(widget) ? dark() : light();
}
