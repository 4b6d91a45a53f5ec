#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A 22-high slider of the picker over 0..1: the hue, over the colour
// wheel, or the opacity, over the working colour from transparent to
// opaque. Its thumb shows the working colour.
class PaletteChannelSlider : public QWidget {
 public:
  enum class Channel { hue, alpha };

  PaletteChannelSlider(Channel channel, std::function<void(double)> moved, QWidget* parent = nullptr);

  void setState(double position, const QColor& workingColor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRectF _track() const;
  void _pick(double x);

  Channel _channel;
  std::function<void(double)> _moved;
  double _position = 0;
  QColor _working;
};
