/*
 * Draws a gradient track with a thumb and turns mouse positions on it into values from 0 to 1. A
 * press or drag only reports the value through the callback; the thumb moves once the owner
 * answers with setState. Painting and picking share one track rectangle, so both agree on where a
 * value lies.
 */
#include "pages/study/palette_channel_slider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double thumbRadius = 9;

void paintCheckerboard(QPainter& painter, const QRectF& area) {
  constexpr double cell = 5;
  painter.fillRect(area, Qt::white);
  for (double y = area.top(); y < area.bottom(); y += cell) {
    // Odd rows start one cell further in: 5 below the top, int(5 / 5) % 2 is 1, so the grey cells
    // begin at left + 5 and repeat every 10.
    for (double x = area.left() + (int((y - area.top()) / cell) % 2) * cell; x < area.right(); x += 2 * cell) {
      painter.fillRect(QRectF(x, y, cell, cell).intersected(area), QColor(0xD0, 0xD5, 0xDD));
    }
  }
}

}  // namespace

PaletteChannelSlider::PaletteChannelSlider(Channel channel, std::function<void(double)> moved, QWidget* parent)
    : QWidget(parent), _channel(channel), _moved(std::move(moved)) {
  setObjectName(channel == Channel::hue ? QStringLiteral("palette_hue_slider") : QStringLiteral("palette_alpha_slider"));
  setFixedHeight(22);
}

void PaletteChannelSlider::setState(double position, const QColor& workingColor) {
  _position = std::clamp(position, 0.0, 1.0);
  _working = workingColor;
  update();
}

QRectF PaletteChannelSlider::_track() const {
  // The inset of one thumb radius keeps the thumb inside the widget at 0 and 1. The minimum width
  // of 1 keeps the division in _pick from dividing by zero.
  return QRectF(thumbRadius, height() / 2.0 - 6, std::max(1.0, width() - 2 * thumbRadius), 12);
}

void PaletteChannelSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = _track();
  QPainterPath rounded;
  rounded.addRoundedRect(track, 6, 6);
  painter.save();
  painter.setClipPath(rounded);
  QLinearGradient gradient(track.topLeft(), track.topRight());
  if (_channel == Channel::hue) {
    for (int step = 0; step <= 6; ++step) gradient.setColorAt(step / 6.0, QColor::fromHsvF(step / 6.0f * 0.9999f, 1, 1));
  } else {
    paintCheckerboard(painter, track);
    // Both ends share the same red, green and blue, so only the opacity changes along the track.
    QColor transparent = _working;
    transparent.setAlpha(0);
    QColor opaque = _working;
    opaque.setAlpha(255);
    gradient.setColorAt(0, transparent);
    gradient.setColorAt(1, opaque);
  }
  painter.fillRect(track, gradient);
  painter.restore();
  const QPointF thumb(track.left() + _position * track.width(), height() / 2.0);
  painter.setPen(QPen(Qt::white, 2.5));
  painter.setBrush(_working);
  painter.drawEllipse(thumb, thumbRadius - 1.5, thumbRadius - 1.5);
}

void PaletteChannelSlider::mousePressEvent(QMouseEvent* event) { _pick(event->position().x()); }

void PaletteChannelSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) _pick(event->position().x());
}

void PaletteChannelSlider::_pick(double x) {
  const QRectF track = _track();
  // On a widget 218 wide the track starts at 9 and is 200 wide, so x 59 gives 0.25; a drag past an
  // end stays at 0 or 1.
  _moved(std::clamp((x - track.left()) / track.width(), 0.0, 1.0));
}
