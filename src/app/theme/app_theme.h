#pragma once

#include <QPalette>
#include <QWidget>

// The shell's light and dark themes: the text font with its fallbacks and a
// palette built around the primary blue.
class AppTheme {
 public:
  static QPalette palette(bool dark);
  static void apply(QWidget& root, bool dark);
  // A dark colour scheme: its windows are darker than their text.
  static bool isDark(const QPalette& palette);
};
