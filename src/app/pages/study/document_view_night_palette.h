#pragma once

#include <QColor>

class QWidget;

// The colours of the document toolbar and its menus for the light and the
// dark theme.
struct DocumentViewNightPalette {
  QColor headerBackground;
  QColor surface;
  QColor divider;
  QColor selectedBackground;
  QColor iconColor;
  QColor titleColor;
  QColor mutedColor;

  static const DocumentViewNightPalette& light();
  static const DocumentViewNightPalette& dark();
  static const DocumentViewNightPalette& of(const QWidget& widget);
};
