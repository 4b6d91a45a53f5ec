#pragma once

#include <QPalette>
#include <QWidget>

// A plain rounded ground in one colour of the widget's palette, so that it
// follows the light or dark theme of the window it is in.
class RoundedPanel : public QWidget {
 public:
  RoundedPanel(QPalette::ColorRole ground, qreal radius, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPalette::ColorRole _ground;
  qreal _radius;
};
