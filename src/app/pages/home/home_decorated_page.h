#pragma once

#include <QWidget>

#include "pages/home/home_tab_theme.h"

// A home page's ground: the page background, optionally the tab's soft
// pattern of three pastel circles at the right, and the child over all of
// it, clipped to the page.
class HomeDecoratedPage : public QWidget {
 public:
  HomeDecoratedPage(QWidget* child, HomeTabTheme theme, bool showLargePattern = true, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintPattern(QPainter& painter) const;

  HomeTabTheme _theme;
  bool _showLargePattern;
};
