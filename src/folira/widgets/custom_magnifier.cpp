/*
 * Shows a live copy of part of another widget in a floating lens. Setting the pointer moves and
 * repaints the lens; each paint renders the source around that pointer into a pixmap, then draws
 * shadow, content, tint and border in that order.
 */
#include "folira/widgets/custom_magnifier.h"

#include "folira/widgets/paint_box_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

constexpr double cornerRadius = 15;
constexpr double borderWidth = 3;

}  // namespace

CustomMagnifier::CustomMagnifier(QWidget* source, QWidget* parent) : QWidget(parent), _source(source) {
  // Mouse events pass through to what lies beneath, so the lens does not interrupt the drag it
  // follows.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  hide();
}

QRectF CustomMagnifier::lensRectFor(QPointF pointer) {
  // A pointer at (200, 300) gives a lens from (135, 195), centred on (200, 225).
  return QRectF(QPointF(pointer.x() - lensSize.width() / 2.0, pointer.y() - lensSize.height() / 2.0 - focalOffset),
                QSizeF(lensSize));
}

void CustomMagnifier::setPointer(std::optional<QPointF> pointer) {
  if (!pointer || !_source) {
    hide();
    return;
  }
  _pointer = *pointer;
  const QRectF lens = lensRectFor(*pointer);
  // The widget is larger than the lens on each side, which is why painting places the lens at
  // (shadowRoom, shadowRoom).
  setGeometry(lens.toAlignedRect().adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom));
  show();
  raise();
  update();
}

void CustomMagnifier::paintEvent(QPaintEvent*) {
  // A lens inside its source is met again while the source renders.
  if (!_source || !parentWidget() || _rendering) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF lens(QPointF(shadowRoom, shadowRoom), QSizeF(lensSize));
  QPainterPath shape;
  shape.addRoundedRect(lens, cornerRadius, cornerRadius);
  paintBoxShadow(painter, lens.translated(0, 2).adjusted(-0.75, -0.75, 0.75, 0.75), QColor(0, 0, 0, 25), 1.5);

  // What lies under the lens's focal point: the source around the pointer.
  const QPoint sourceCentre = _source->mapFrom(parentWidget(), _pointer.toPoint());
  const QRect region(sourceCentre - QPoint(lensSize.width() / 2, lensSize.height() / 2), lensSize);
  const double ratio = devicePixelRatioF();
  // Sized in device pixels to stay crisp: at ratio 1.25 the width 162.5 rounds up to 163.
  QPixmap content(QSize(std::ceil(lensSize.width() * ratio), std::ceil(lensSize.height() * ratio)));
  content.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, and the source may not cover the whole region.
  content.fill(Qt::transparent);
  _rendering = true;
  _source->render(&content, QPoint(), QRegion(region));
  _rendering = false;

  painter.save();
  painter.setClipPath(shape);
  painter.drawPixmap(lens.topLeft(), content);
  painter.fillRect(lens, QColor(158, 158, 158, 8));
  painter.restore();
  QPen border(Qt::gray, borderWidth);
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  // The pen straddles its path, so moving in by 1.5 keeps the 3-wide border inside the lens, and
  // radius 13.5 puts its outer edge at 15.
  const double inset = borderWidth / 2;
  painter.drawRoundedRect(lens.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}
