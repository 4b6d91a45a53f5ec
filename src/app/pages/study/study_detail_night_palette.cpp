/*
 * Keeps two fixed colour sets and picks one by asking the theme whether a given widget is dark.
 * Each set is built on first use and handed out by reference; a caller has to ask again after a
 * theme change.
 */
#include "pages/study/study_detail_night_palette.h"

#include "theme/app_theme.h"

#include <QWidget>

const StudyDetailNightPalette& StudyDetailNightPalette::day() {
  // Values go to the fields by position, so their order must match the struct; a swap still
  // compiles. QColor(QRgb) ignores alpha, so 0x000000 is opaque black.
  static const StudyDetailNightPalette palette{
      QColor(QRgb(0x000000)), QColor(QRgb(0x394150)), QColor(QRgb(0xFFFFFF)), QColor(QRgb(0xFFFFFF)), QColor(QRgb(0xEEEEEE)), QColor(QRgb(0xEAF0FF)),
      QColor(QRgb(0xE3F2FD)), QColor(QRgb(0xE8F5E9)), QColor(QRgb(0xE8F5E9)), QColor(QRgb(0xE4E9F8)), QColor(QRgb(0x2D5BFF)), QColor(QRgb(0x2E7D32)),
      QColor(QRgb(0x111827)), QColor(QRgb(0x757575)), QColor(QRgb(0x9CA3AF)), QColor(QRgb(0xF44336))};
  return palette;
}

const StudyDetailNightPalette& StudyDetailNightPalette::night() {
  static const StudyDetailNightPalette palette{
      QColor(QRgb(0xE8EEF8)), QColor(QRgb(0xE8EEF8)), QColor(QRgb(0x1F2937)), QColor(QRgb(0x111827)), QColor(QRgb(0x1F2937)), QColor(QRgb(0x1E3A8A)),
      QColor(QRgb(0x1D3B6E)), QColor(QRgb(0x174335)), QColor(QRgb(0x143728)), QColor(QRgb(0x2A3548)), QColor(QRgb(0x7BA2FF)), QColor(QRgb(0x7BDFA8)),
      QColor(QRgb(0xE8EEF8)), QColor(QRgb(0xAAB4C5)), QColor(QRgb(0x6B7280)), QColor(QRgb(0xFF7A7A))};
  return palette;
}

const StudyDetailNightPalette& StudyDetailNightPalette::of(const QWidget& widget) {
  return AppTheme::isDarkAt(widget) ? night() : day();
}
