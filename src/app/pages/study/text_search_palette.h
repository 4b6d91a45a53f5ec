#pragma once

#include <QColor>

class QWidget;

// The search panel's colours by role, one set for light and one for dark.
struct TextSearchPalette {
  QColor headerTop;
  QColor headerBottom;
  QColor border;
  QColor panel;
  QColor chipBar;
  QColor chipSelected;
  QColor text;
  QColor secondaryText;
  QColor accent;
  QColor tileBackground;
  QColor tileSelected;
  QColor iconSquare;
  QColor highlightText;
  QColor highlightBackground;

  static const TextSearchPalette& light();
  static const TextSearchPalette& dark();
  // The dark set when the palette of the widget's window is dark.
  static const TextSearchPalette& of(const QWidget& widget);
};
