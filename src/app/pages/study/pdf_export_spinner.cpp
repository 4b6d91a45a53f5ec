/*
 * Turns an arc by 30 degrees every 60 ms, a full round in 12 steps or about 720 ms. The timer runs
 * between the show and hide events, so a hidden spinner causes no repaints.
 */
#include "pages/study/pdf_export_spinner.h"

#include "pages/study/pdf_export_colors.h"

#include <QPainter>
#include <QTimer>

PdfExportSpinner::PdfExportSpinner(QWidget* parent, int side) : QWidget(parent), _side(side), _timer(new QTimer(this)) {
  setFixedSize(side, side);
  _timer->setInterval(60);
  connect(_timer, &QTimer::timeout, this, [this] {
    _angle = (_angle + 30) % 360;
    update();
  });
}

void PdfExportSpinner::showEvent(QShowEvent*) { _timer->start(); }
void PdfExportSpinner::hideEvent(QHideEvent*) { _timer->stop(); }

void PdfExportSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double pen = std::max(1.5, _side / 8.0);
  painter.setPen(QPen(PdfExportColors(palette()).accent, pen, Qt::SolidLine, Qt::RoundCap));
  // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated start angle makes
  // the arc turn clockwise. The 270 degree span leaves a quarter open, which makes the motion
  // visible.
  painter.drawArc(QRectF(rect()).adjusted(pen, pen, -pen, -pen), -_angle * 16, 270 * 16);
}
