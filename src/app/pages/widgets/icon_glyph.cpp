/*
 * Passes the pixel size to AppFonts, which supplies the icon font.
 */
#include "pages/widgets/icon_glyph.h"

#include "theme/app_fonts.h"

QFont IconGlyph::font(int pixelSize) { return AppFonts::iconFont(pixelSize); }
