#pragma once

#include <QWidget>

#include <functional>

// The picker's colour area for one hue: saturation grows to the right,
// brightness upwards. A press or drag picks the point under the pointer.
class PaletteHsvArea : public QWidget {
 public:
  PaletteHsvArea(std::function<void(double saturation, double value)> picked, QWidget* parent = nullptr);

  void setHsv(double hue, double saturation, double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void _pick(QPointF point);

  std::function<void(double, double)> _picked;
  double _hue = 0;
  double _saturation = 0;
  double _value = 0;
};
