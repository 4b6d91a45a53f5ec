#pragma once

#include <QColor>

class QWidget;

// The card side panel's colours, one set for the light theme and one for
// the dark one; every screen of the panel takes its colours from here.
struct CardsViewPalette {
  bool isDark = false;
  QColor background;
  QColor headerGradientStart;
  QColor headerGradientEnd;
  QColor divider;
  QColor accent;
  QColor success;
  QColor danger;
  QColor textPrimary;
  QColor textSecondary;
  QColor textMuted;
  QColor surface;
  QColor surfaceSelected;
  QColor border;
  QColor borderSelected;
  QColor emptyBadgeBackground;
  QColor emptyIcon;
  QColor menuSurface;
  QColor menuBorder;
  QColor menuIconBackground;
  QColor iconBadgeBackground;
  QColor fieldBackground;
  QColor segmentBackground;
  QColor mutedSurface;
  QColor thumbnailBackground;
  QColor thumbnailBorder;
  QColor canvasBackground;
  // The tiles' shadow; transparent in the dark theme, which has none.
  QColor cardShadow;

  static const CardsViewPalette& light();
  static const CardsViewPalette& dark();
  // The dark set when the widget's palette is dark.
  static const CardsViewPalette& of(const QWidget& widget);
};
