#include "pages/home/home_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "theme/app_fonts.h"

void HomeIcon::paint(QPainter& painter, const QRectF& box, char32_t glyph, const QColor& color) {
  AppFonts::ensureRegistered();
  QFont font(QString::fromLatin1(AppFonts::iconFamily));
  font.setPixelSize(std::max(1, int(std::min(box.width(), box.height()))));
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
  painter.restore();
}

QIcon HomeIcon::icon(char32_t glyph, int size, const QColor& color) {
  const qreal ratio = std::max<qreal>(1, qApp ? qApp->devicePixelRatio() : 1);
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paint(painter, QRectF(0, 0, size, size), glyph, color);
  painter.end();
  return QIcon(pixmap);
}
