/*
 * Draws a button whose face is a row of child widgets. The children ignore the mouse, so a press
 * on them lands on the tile, which paints its rounded ground darker while held down.
 */
#include "pages/import/choice_tile.h"

#include <QHBoxLayout>
#include <QPainter>

ChoiceTile::ChoiceTile(const QColor& ground, QWidget* parent)
    : QAbstractButton(parent), _ground(ground), _row(new QHBoxLayout(this)) {
  _row->setContentsMargins(12, 10, 12, 10);
  _row->setSpacing(12);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceTile::add(QWidget* widget, int stretch) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  _row->addWidget(widget, stretch);
}

QSize ChoiceTile::sizeHint() const { return _row->sizeHint(); }

void ChoiceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A factor of 108 divides the ground's brightness by 1.08.
  painter.setBrush(isDown() ? _ground.darker(108) : _ground);
  painter.drawRoundedRect(QRectF(rect()), 14, 14);
}
