#include "pages/study/state_machine/lasso_style_color_slot.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb ringColor = 0xFFD0D5DD;
constexpr QRgb chosenRingColor = 0xFF344054;

}  // namespace

LassoStyleColorSlot::LassoStyleColorSlot(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(diameter, diameter);
  setCursor(Qt::PointingHandCursor);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor::fromRgba(0x14000000));
  shadow->setOffset(0, 2);
  shadow->setBlurRadius(4);
  setGraphicsEffect(shadow);
}

void LassoStyleColorSlot::setSlot(QRgb color, bool chosen) {
  if (_color == color && _chosen == chosen) return;
  _color = color;
  _chosen = chosen;
  update();
}

void LassoStyleColorSlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double ring = _chosen ? 2 : 1;
  const QRectF circle = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
  painter.setPen(QPen(QColor::fromRgba(_chosen ? chosenRingColor : ringColor), ring));
  painter.setBrush(QColor::fromRgba(_color));
  painter.drawEllipse(circle);
  if (!_chosen) return;
  // A downward chevron, 20 pixels across, in the middle.
  const QPointF c = QRectF(rect()).center();
  QPainterPath chevron;
  chevron.moveTo(c + QPointF(-5, -2.5));
  chevron.lineTo(c + QPointF(0, 2.5));
  chevron.lineTo(c + QPointF(5, -2.5));
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(chevron);
}
