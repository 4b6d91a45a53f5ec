/*
 * Paints the figure anew from the widget's current size and palette at every paint event, so no
 * drawing state is kept between calls.
 */
#include "pages/app_update/update_radar.h"

#include <QPainter>
#include <QtMath>

UpdateRadar::UpdateRadar(bool compact, QWidget* parent) : QWidget(parent) { setFixedSize(compact ? 67 : 100, compact ? 67 : 100); }

void UpdateRadar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  const QPointF centre = QRectF(rect()).center();
  // The 4 pixels left free keep the outer ring's pen inside the widget: at 67 pixels r is 29.5, at
  // 100 it is 46.
  const double r = std::min(width(), height()) / 2.0 - 4;
  painter.setPen(QPen(accent, 1.4));
  for (int ring = 1; ring <= 4; ++ring) painter.drawEllipse(centre, r * ring / 4, r * ring / 4);
  for (int spoke = 0; spoke < 8; ++spoke) {
    const double angle = qDegreesToRadians(45.0 * spoke);
    painter.drawLine(centre, centre + QPointF(std::cos(angle) * r, std::sin(angle) * r));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawEllipse(centre, 8, 8);
}
