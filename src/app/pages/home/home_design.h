#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "pages/home/home_tab_theme.h"

class QLabel;
class QPushButton;
class QWidget;

// The shared look of the home screens: colours that answer in a light and a
// dark variant for the widget they are asked for, the per-tab themes and a
// few ready-made building blocks.
class HomeDesign {
 public:
  static constexpr QRgb homeAccent = 0xFF238FF2;

  static bool isDark(const QWidget& context);
  static QColor pageBackground(const QWidget& context);
  static QColor sidebarBackground(const QWidget& context);
  static QColor shellBackground(const QWidget& context);
  static QColor surface(const QWidget& context);
  static QColor inputSurface(const QWidget& context);
  static QColor border(const QWidget& context);
  // A thin rounded progress bar on the theme's track colour.
  static QString progressBarStyleSheet(const QWidget& context);
  static QColor primaryText(const QWidget& context);
  static QColor secondaryText(const QWidget& context);
  static QColor hintTextColor(const QWidget& context);
  static QColor icon(const QWidget& context);
  // The colour itself in the light theme; at alpha 17 over the dark surface
  // in the dark one.
  static QColor tintSurface(const QWidget& context, const QColor& color);
  static QColor tintSurface(bool dark, const QColor& color);
  // Cards cast a soft shadow in the light theme only; dark cards rely on
  // their border.
  static bool hasCardShadow(const QWidget& context) { return !isDark(context); }

  // Tabs 0 to 4; any other index gets tab 0's theme.
  static const HomeTabTheme& themeForIndex(int index);

  static QLabel* pageTitle(const QString& text);
  static QPushButton* outlineButton(const QString& label);
  static QPushButton* primaryButton(const QString& label);
  // The font at that pixel size (rounded, at least 1) and weight.
  static QFont sized(QFont font, double pixels, QFont::Weight weight = QFont::Normal);
  // A filled red button for actions that destroy data.
  static QPushButton* dangerButton(const QString& label);
  // A borderless button in the home accent.
  static QPushButton* textButton(const QString& label);
};
