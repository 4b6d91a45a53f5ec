/*
 * Paints a fixed-size tool button by hand, with a filled rounded box, its border and the icon,
 * while clicks remain those of QToolButton.
 */
#include "pages/home/home_square_button.h"

#include <QPainter>
#include <QPainterPath>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

HomeSquareButton::HomeSquareButton(char32_t glyph, Metrics metrics, QWidget* parent)
    : QToolButton(parent), _glyph(glyph), _metrics(metrics) {
  setFixedSize(_metrics.buttonSize, _metrics.buttonSize);
  setCursor(Qt::PointingHandCursor);
}

void HomeSquareButton::setGlyph(char32_t glyph, char32_t arrow) {
  _glyph = glyph;
  _arrow = arrow;
  // The glyph is only read while painting, so a change needs a repaint to show.
  update();
}

void HomeSquareButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  const double radius = _metrics.cornerRadius;
  // Half a pixel of inset keeps the border, 1 wide and centred on the path, inside the widget.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.fillPath(box, HomeDesign::inputSurface(*this));
  painter.setPen(QPen(underMouse() ? HomeDesign::secondaryText(*this) : HomeDesign::border(*this), 1));
  painter.drawPath(box);
  const int icon = _metrics.iconSize;
  // With the default metrics the icon starts at (46 - 22) / 2 = 12 from the left and the top.
  HomeIcon::paintWithArrow(painter, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon), _glyph,
                           _arrow, HomeDesign::primaryText(*this));
}
