#pragma once

#include <QColor>

class QWidget;

// The colours of one home tab: its accent, the background of its selected
// navigation row and the tint of its soft page pattern.
struct HomeTabTheme {
  QColor accentColor;
  QColor selectedBackgroundColor;
  QColor pageTintColor;

  // Both go through HomeDesign::tintSurface, so they stay pastel in the
  // dark theme too.
  QColor resolveSelectedBackgroundColor(const QWidget& context) const;
  QColor resolvePageTintColor(const QWidget& context) const;
};
