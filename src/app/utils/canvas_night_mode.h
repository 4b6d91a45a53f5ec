#pragma once

#include <QColor>

// The colour rule of canvas content in the dark theme: hosts that invert
// canvas content draw ink, canvas text and glyphs with their HSL lightness
// inverted. Hosts decide once per paint and pass the flag down; the stroke
// renderer itself never changes colours.
class CanvasNightMode {
 public:
  // Lightness L becomes 1 - L; hue, saturation and alpha are kept.
  static QColor invertCanvasColor(const QColor& color, bool invert);
};
