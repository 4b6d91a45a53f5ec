#pragma once

#include "folira/canvas_text_editor/text_style.h"

#include <QColor>

class QWidget;

// The colour rule of canvas content in the dark theme: hosts that invert
// canvas content draw ink, canvas text and glyphs with their HSL lightness
// inverted. Hosts decide once per paint and pass the flag down; the stroke
// renderer itself never changes colours. The context is the host widget,
// whose palette carries the theme.
class CanvasNightMode {
 public:
  // Lightness L becomes 1 - L; hue, saturation and alpha are kept.
  static QColor invertCanvasColor(const QColor& color, bool invert);
  // The text and background colours that are set pass through
  // invertCanvasColor.
  static TextStyle invertTextStyle(const TextStyle& style, bool invert);

  // Dark theme and the user's canvas auto-invert preference, which counts as
  // on while no settings controller is registered.
  static bool shouldInvertCanvasContent(const QWidget& context);
  static bool isDarkMode(const QWidget& context);
  static QColor resolveCanvasBackgroundColor(const QWidget& context);
  static QColor resolveViewportBackgroundColor(const QWidget& context);

 private:
  static std::optional<quint32> _invertArgb(const std::optional<quint32>& argb);
};
