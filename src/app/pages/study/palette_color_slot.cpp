#include "pages/study/palette_color_slot.h"

#include <QPainter>

PaletteColorSlot::PaletteColorSlot(QColor color, bool selected, QWidget* parent)
    : QAbstractButton(parent), _color(color), _selected(selected) {
  setObjectName(QStringLiteral("palette_color_slot"));
  setFixedSize(30, 30);
  setCursor(Qt::PointingHandCursor);
}

void PaletteColorSlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double ring = _selected ? 2 : 1;
  painter.setPen(QPen(QColor::fromRgba(_selected ? 0xFF344054 : 0xFFD0D5DD), ring));
  painter.setBrush(_color);
  painter.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
  if (!_selected) return;
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const QPointF middle = QRectF(rect()).center();
  painter.drawPolyline(QPolygonF({middle + QPointF(-5, -2.5), middle + QPointF(0, 2.5), middle + QPointF(5, -2.5)}));
}
