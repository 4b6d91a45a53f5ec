#pragma once

#include <QColor>

class QWidget;

// The workspace's colours, one set for day and one for night.
struct StudyDetailNightPalette {
  QColor titleText;
  QColor icon;
  QColor topBarBackground;
  QColor menuBackground;
  QColor tabBackground;
  QColor dragPlaceholderBackground;
  QColor activeTabBackground;
  QColor activeMindMapBackground;
  QColor mindMapBadgeBackground;
  QColor divider;
  QColor accent;
  QColor mindMapAccent;
  QColor strongText;
  QColor secondaryText;
  QColor mutedIcon;
  QColor danger;

  static const StudyDetailNightPalette& day();
  static const StudyDetailNightPalette& night();
  // The night set when the widget's palette is dark.
  static const StudyDetailNightPalette& of(const QWidget& widget);
};
