#include "pages/widgets/icon_glyph.h"

#include "theme/app_fonts.h"

QFont IconGlyph::font(int pixelSize) {
  AppFonts::ensureRegistered();
  QFont font(QString::fromLatin1(AppFonts::iconFamily));
  font.setPixelSize(pixelSize);
  return font;
}
