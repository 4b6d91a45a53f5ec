#pragma once

#include <QColor>
#include <QFont>

// A text style of the shell: font, colour and line height.
struct AppTextStyle {
  QFont font;
  QColor color;
  double lineHeight = 1.0;
};

class AppTypography {
 public:
  // Card contents: black, 18, regular weight, line height 1.42, in the
  // text font with its fallbacks. A new style on every call.
  static AppTextStyle cardContentTextStyle();
};
