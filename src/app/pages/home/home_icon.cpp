/*
 * Draws icon font characters as text, either straight onto a painter or into a pixmap that becomes
 * an icon; both other functions go through paint.
 */
#include "pages/home/home_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "theme/app_fonts.h"

void HomeIcon::paint(QPainter& painter, const QRectF& box, char32_t glyph, const QColor& color) {
  painter.save();
  // The font size is kept at 1 or more, so an empty box never asks for size 0.
  painter.setFont(AppFonts::iconFont(std::max(1, int(std::min(box.width(), box.height())))));
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
  painter.restore();
}

void HomeIcon::paintWithArrow(QPainter& painter, const QRectF& box, char32_t glyph, char32_t arrow,
                              const QColor& color) {
  if (!arrow) return paint(painter, box, glyph, color);
  const double side = std::min(box.width(), box.height());
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  paint(painter, QRectF(square.left(), square.top(), side * 0.8, side * 0.8), glyph, color);
  // For a box of side 20 the glyph gets the upper left 16 by 16 and the arrow the lower right 10
  // by 10, so they overlap by 6.
  const double small = side * 0.5;
  paint(painter, QRectF(square.right() - small, square.bottom() - small, small, small), arrow, color);
}

QIcon HomeIcon::icon(char32_t glyph, int size, const QColor& color) {
  const qreal ratio = std::max<qreal>(1, qApp ? qApp->devicePixelRatio() : 1);
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paint(painter, QRectF(0, 0, size, size), glyph, color);
  // The painter has to let go of the pixmap before the icon takes it.
  painter.end();
  return QIcon(pixmap);
}
