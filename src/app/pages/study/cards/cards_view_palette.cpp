/*
 * Holds the card panel's colours as two constant palettes, one light and one dark, and picks
 * between them by the theme at a given widget. Each palette is built on its first use and then
 * shared by reference for the rest of the program, so callers neither copy nor free it.
 */
#include "pages/study/cards/cards_view_palette.h"

#include "theme/app_theme.h"

const CardsViewPalette& CardsViewPalette::light() {
  // The numbers are 0xAARRGGBB: 0xFFF6F8FC is opaque with red 246, green 248 and blue 252.
  // fromRgba keeps the alpha byte, which cardShadow depends on, its 0x0F being 15 of 255 or about
  // 6 percent. Designated initialisers must follow the order in which the fields are declared, and
  // a new field needs a value in both palettes.
  static const CardsViewPalette palette{
      .isDark = false,
      .background = QColor::fromRgba(0xFFF6F8FC),
      .headerGradientStart = QColor::fromRgba(0xFFF9FBFF),
      .headerGradientEnd = QColor::fromRgba(0xFFEFF4FF),
      .divider = QColor::fromRgba(0xFFDDE6F7),
      .accent = QColor::fromRgba(0xFF2448D8),
      .success = QColor::fromRgba(0xFF0F9D58),
      .danger = QColor::fromRgba(0xFFE5534B),
      .textPrimary = QColor::fromRgba(0xFF17213A),
      .textSecondary = QColor::fromRgba(0xFF64708A),
      .textMuted = QColor::fromRgba(0xFF9AA6BA),
      .surface = QColor::fromRgba(0xFFFFFFFF),
      .surfaceSelected = QColor::fromRgba(0xFFEAF1FF),
      .border = QColor::fromRgba(0xFFE3E9F4),
      .borderSelected = QColor::fromRgba(0xFF7394FF),
      .emptyBadgeBackground = QColor::fromRgba(0xFFE8EEFA),
      .emptyIcon = QColor::fromRgba(0xFF52627B),
      .menuSurface = QColor::fromRgba(0xFFFFFFFF),
      .menuBorder = QColor::fromRgba(0xFFE6EBF5),
      .menuIconBackground = QColor::fromRgba(0xFFEAF0FF),
      .iconBadgeBackground = QColor::fromRgba(0xFFEAF2FF),
      .fieldBackground = QColor::fromRgba(0xFFFFFFFF),
      .segmentBackground = QColor::fromRgba(0xFFF0F3F9),
      .mutedSurface = QColor::fromRgba(0xFFE5ECFA),
      .thumbnailBackground = QColor::fromRgba(0xFFFFFFFF),
      .thumbnailBorder = QColor::fromRgba(0xFFE0E7F2),
      .canvasBackground = QColor::fromRgba(0xFFF3F5F9),
      .cardShadow = QColor::fromRgba(0x0F14213D)};
  return palette;
}

const CardsViewPalette& CardsViewPalette::dark() {
  // Several roles that differ in the light palette share a colour here: divider, border,
  // menuBorder and thumbnailBorder are all 0xFF2A3548. The card shadow is fully transparent, so
  // drawing with it leaves no mark.
  static const CardsViewPalette palette{
      .isDark = true,
      .background = QColor::fromRgba(0xFF0B1220),
      .headerGradientStart = QColor::fromRgba(0xFF111827),
      .headerGradientEnd = QColor::fromRgba(0xFF172033),
      .divider = QColor::fromRgba(0xFF2A3548),
      .accent = QColor::fromRgba(0xFF7BA2FF),
      .success = QColor::fromRgba(0xFF7BDFA8),
      .danger = QColor::fromRgba(0xFFFF7A7A),
      .textPrimary = QColor::fromRgba(0xFFE8EEF8),
      .textSecondary = QColor::fromRgba(0xFFAAB4C5),
      .textMuted = QColor::fromRgba(0xFF7D889C),
      .surface = QColor::fromRgba(0xFF111827),
      .surfaceSelected = QColor::fromRgba(0xFF1D2F55),
      .border = QColor::fromRgba(0xFF2A3548),
      .borderSelected = QColor::fromRgba(0xFF7BA2FF),
      .emptyBadgeBackground = QColor::fromRgba(0xFF1F2937),
      .emptyIcon = QColor::fromRgba(0xFFAAB4C5),
      .menuSurface = QColor::fromRgba(0xFF111827),
      .menuBorder = QColor::fromRgba(0xFF2A3548),
      .menuIconBackground = QColor::fromRgba(0xFF1E3A8A),
      .iconBadgeBackground = QColor::fromRgba(0xFF1F2937),
      .fieldBackground = QColor::fromRgba(0xFF111827),
      .segmentBackground = QColor::fromRgba(0xFF1F2937),
      .mutedSurface = QColor::fromRgba(0xFF141B2A),
      .thumbnailBackground = QColor::fromRgba(0xFF050505),
      .thumbnailBorder = QColor::fromRgba(0xFF2A3548),
      .canvasBackground = QColor::fromRgba(0xFF0F172A),
      .cardShadow = Qt::transparent};
  return palette;
}

const CardsViewPalette& CardsViewPalette::of(const QWidget& widget) {
  // The answer holds for the moment of the call. A kept reference goes on naming the same palette
  // after the theme changes, so ask again when painting, as CardsView::paintEvent does.
  return AppTheme::isDarkAt(widget) ? dark() : light();
}
