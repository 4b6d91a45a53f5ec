/*
 * Draws one round colour swatch as a 30 x 30 button. The widget only keeps its colour and selected
 * flag; the static paintSlot does the drawing, so other code can paint the same swatch with its
 * own painter and box.
 */
#include "pages/study/palette_color_slot.h"

#include <QPainter>

PaletteColorSlot::PaletteColorSlot(QColor color, bool selected, QWidget* parent)
    : QAbstractButton(parent), _color(color), _selected(selected) {
  setObjectName(QStringLiteral("palette_color_slot"));
  setFixedSize(30, 30);
  setCursor(Qt::PointingHandCursor);
}

void PaletteColorSlot::paintSlot(QPainter& painter, const QRectF& box, const QColor& color, bool selected,
                                 const QColor& ring) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double width = selected ? 2 : 1;
  painter.setPen(QPen(selected ? ring : QColor::fromRgba(unselectedRing), width));
  painter.setBrush(color);
  // The pen straddles the outline, so the box shrinks by half the pen's width: a 2-wide ring in a
  // 30 box spans 1 to 29.
  painter.drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  if (selected) {
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF middle = box.center();
    painter.drawPolyline(QPolygonF({middle + QPointF(-5, -2.5), middle + QPointF(0, 2.5), middle + QPointF(5, -2.5)}));
  }
  painter.restore();
}

void PaletteColorSlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSlot(painter, QRectF(rect()), _color, _selected);
}
