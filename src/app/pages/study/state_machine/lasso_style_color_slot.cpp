/*
 * Draws one clickable colour swatch through PaletteColorSlot::paintSlot and repaints it only when
 * setSlot brings a different colour or chosen state.
 */
#include "pages/study/state_machine/lasso_style_color_slot.h"

#include "pages/study/palette_color_slot.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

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
  // fromRgba keeps the alpha stored in the QRgb, which QColor's own QRgb constructor would ignore.
  PaletteColorSlot::paintSlot(painter, QRectF(rect()), QColor::fromRgba(_color), _chosen);
}
