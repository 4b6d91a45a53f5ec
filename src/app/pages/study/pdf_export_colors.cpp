/*
 * Fills the colour set from a palette. The dark flag is settled first because the other choices
 * depend on it; surface and text come straight from the palette, and the badge is the same in both
 * themes.
 */
#include "pages/study/pdf_export_colors.h"

#include "theme/app_theme.h"

PdfExportColors::PdfExportColors(const QPalette& palette) : dark(AppTheme::isDark(palette)) {
  accent = dark ? QColor(0x60, 0xA5, 0xFA) : QColor(0x25, 0x63, 0xEB);
  accentWash = dark ? QColor(0x1E, 0x3A, 0x5F) : QColor(0xEF, 0xF6, 0xFF);
  neutral = dark ? QColor(0x94, 0xA3, 0xB8) : QColor(0x64, 0x74, 0x8B);
  surface = palette.color(QPalette::Base);
  card = dark ? QColor(0x1F, 0x29, 0x37) : QColor(0xF8, 0xFA, 0xFC);
  text = palette.color(QPalette::WindowText);
  secondaryText = neutral;
  error = dark ? QColor(0xF8, 0x71, 0x71) : QColor(0xDC, 0x26, 0x26);
  badge = QColor(0xF9, 0x73, 0x16);
}
