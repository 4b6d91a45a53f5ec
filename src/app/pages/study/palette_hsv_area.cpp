/*
 * Paints the saturation and brightness plane for one hue and turns pointer positions into values.
 * A pick only calls the callback and changes nothing here; the thumb moves when the owner answers
 * with setHsv.
 */
#include "pages/study/palette_hsv_area.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PaletteHsvArea::PaletteHsvArea(std::function<void(double, double)> picked, QWidget* parent)
    : QWidget(parent), _picked(std::move(picked)) {
  setObjectName(QStringLiteral("palette_hsv_area"));
  setFixedHeight(168);
  setCursor(Qt::CrossCursor);
}

void PaletteHsvArea::setHsv(double hue, double saturation, double value) {
  _hue = hue;
  _saturation = saturation;
  _value = value;
  update();
}

void PaletteHsvArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  QPainterPath clip;
  clip.addRoundedRect(area, 8, 8);
  painter.setClipPath(clip);
  QLinearGradient saturation(area.topLeft(), area.topRight());
  saturation.setColorAt(0, Qt::white);
  saturation.setColorAt(1, QColor::fromHsvF(float(_hue), 1, 1));
  painter.fillRect(area, saturation);
  // Black fades in from the top over the white-to-hue sweep, so height gives brightness and width
  // gives saturation.
  QLinearGradient value(area.topLeft(), area.bottomLeft());
  value.setColorAt(0, QColor(0, 0, 0, 0));
  value.setColorAt(1, Qt::black);
  painter.fillRect(area, value);
  const QPointF thumb(area.left() + _saturation * area.width(), area.top() + (1 - _value) * area.height());
  painter.setClipping(false);
  painter.setBrush(QColor::fromHsvF(float(_hue), float(_saturation), float(_value)));
  painter.setPen(QPen(Qt::white, 2));
  painter.drawEllipse(thumb, 7, 7);
}

void PaletteHsvArea::mousePressEvent(QMouseEvent* event) { _pick(event->position()); }

void PaletteHsvArea::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) _pick(event->position());
}

void PaletteHsvArea::_pick(QPointF point) {
  // Clamping pins a drag that leaves the area to its edge, and max(1, ...) avoids dividing by
  // zero. At 200 x 168, the point (50, 42) gives saturation 0.25 and value 1 - 0.25 = 0.75.
  const double saturation = std::clamp(point.x() / std::max(1, width()), 0.0, 1.0);
  const double value = 1 - std::clamp(point.y() / std::max(1, height()), 0.0, 1.0);
  _picked(saturation, value);
}
