/*
 * Sets these font attributes explicitly, since a default QFont starts from the application font
 * and could bring others along.
 */
#include "theme/app_typography.h"

#include "theme/app_fonts.h"

AppTextStyle AppTypography::cardContentTextStyle() {
  QFont font;
  font.setFamilies(AppFonts::textFamilies());
  font.setPixelSize(18);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return {font, QColor(Qt::black), 1.42};
}
