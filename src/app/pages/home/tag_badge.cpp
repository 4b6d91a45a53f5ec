/*
 * Paints a tag's colour as a filled circle and draws its initial over it in dark grey.
 */
#include "pages/home/tag_badge.h"

#include <QPainter>

TagBadge::TagBadge(QString name, QRgb color, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _color(color) {
  setFixedSize(diameter, diameter);
}

QString TagBadge::initialOf(const QString& name) {
  // A character beyond the basic plane takes two UTF-16 units, so a leading emoji needs both;
  // "math" gives "M".
  return name.isEmpty() ? QStringLiteral("#") : name.left(name.front().isHighSurrogate() ? 2 : 1).toUpper();
}

void TagBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(_color));
  painter.drawEllipse(rect());
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0x42, 0x42, 0x42));
  painter.drawText(rect(), Qt::AlignCenter, initialOf(_name));
}
