#pragma once

#include <QStringList>

// The font families the screens name, mapped onto the fonts this system
// has: "NotoSansSC" onto Noto Sans CJK SC (then the other CJK families), and
// the icon font "MaterialIcons" onto Material Icons.
class AppFonts {
 public:
  static constexpr const char* textFamily = "NotoSansSC";
  static constexpr const char* iconFamily = "MaterialIcons";

  // Once per process; every caller that draws text may call it.
  static void ensureRegistered();
  static QStringList textFallbacks();
};
