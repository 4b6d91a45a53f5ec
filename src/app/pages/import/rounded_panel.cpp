/*
 * Paints an antialiased, borderless rounded rectangle over the whole widget, looking its colour up
 * at each paint so that palette changes show.
 */
#include "pages/import/rounded_panel.h"

#include <QPainter>

RoundedPanel::RoundedPanel(QPalette::ColorRole ground, qreal radius, QWidget* parent)
    : QWidget(parent), _ground(ground), _radius(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(_ground));
  painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
}
