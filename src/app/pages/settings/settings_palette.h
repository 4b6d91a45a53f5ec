#pragma once

#include <QColor>

class QWidget;

// The colours of the settings panels, each in a light and a dark variant
// chosen by the theme the widget asked for sits in.
class SettingsPalette {
 public:
  static constexpr QRgb accentBlue = 0xFF238FF2;
  static constexpr QRgb selectionGreen = 0xFF22A982;

  static QColor shellBackground(const QWidget& context);
  static QColor panelBackground(const QWidget& context);
  static QColor surfaceBackground(const QWidget& context);
  static QColor sectionHeaderBackground(const QWidget& context);
  static QColor inkColor(const QWidget& context);
  static QColor mutedColor(const QWidget& context);
  static QColor border(const QWidget& context);
  static QColor divider(const QWidget& context);
  // Check marks of the chosen option.
  static QColor selection(const QWidget& context);
  // Values that are links or addresses.
  static QColor accent(const QWidget& context);
};
