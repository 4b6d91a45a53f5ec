#pragma once

#include <QFont>
#include <QString>

// Glyphs of the Material Icons font as text of labels and buttons.
class IconGlyph {
 public:
  static QFont font(int pixelSize);
  static QString text(char32_t icon) { return QString::fromUcs4(&icon, 1); }
};
