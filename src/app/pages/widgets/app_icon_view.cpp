/*
 * Paints the icon, decoded once on first use and shared from then on, either in a fixed square
 * widget or, through the static paint, in a box of a painter that the caller supplies.
 */
#include "pages/widgets/app_icon_view.h"

#include <QPainter>
#include <QPainterPath>

AppIconView::AppIconView(int side, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app_icon"));
  setFixedSize(side, side);
}

const QImage& AppIconView::image() {
  static const QImage decoded(assetPath);
  return decoded;
}

void AppIconView::paint(QPainter& painter, const QRectF& box) {
  // The drawn tile's own corners are this round at 256 pixels.
  const double radius = box.width() * 56 / 256;
  QPainterPath corners;
  corners.addRoundedRect(box, radius, radius);
  // The hints and the clip end at restore, so a caller's painter comes back in the state it had.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipPath(corners);
  painter.drawImage(box, image());
  painter.restore();
}

void AppIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()));
}
