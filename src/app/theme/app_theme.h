#pragma once

#include <QPalette>
#include <QWidget>

class QMenu;

// The shell's light and dark themes: the text font with its fallbacks and a
// palette built around the primary blue.
class AppTheme {
 public:
  static QPalette palette(bool dark);
  static void apply(QWidget& root, bool dark);
  // A dark colour scheme: its windows are darker than their text.
  static bool isDark(const QPalette& palette);
  // The outermost ancestor whose palette was set (the themed shell, which
  // need not be the window that holds it): a widget with a style sheet of
  // its own keeps a fixed palette that does not follow the theme.
  static const QWidget& themeRoot(const QWidget& context);
  static QWidget& themeRoot(QWidget& context);
  static bool isDarkAt(const QWidget& context);
  // A menu is a window of its own, which takes no palette or font from the
  // widget that opens it: each time it shows, it takes the theme of the
  // shell its parent sits in.
  static void followTheme(QMenu& menu);
};
