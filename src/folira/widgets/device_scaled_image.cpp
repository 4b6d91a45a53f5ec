#include "folira/widgets/device_scaled_image.h"

#include "folira/drawpath/scaled_raster_canvas.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int timesAskedBeforeCopy = 3;

// A thousandth of a pixel apart is the same placement.
double snapped(double value) { return std::round(value * 1000) / 1000; }

// Pixel for pixel, with the top-left corner on a device pixel.
void copyAt(QPainter& painter, QPoint devicePixel, const QImage& image) {
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(QTransform::fromTranslate(devicePixel.x(), devicePixel.y()) * devicePixelWorldOf(painter));
  painter.drawImage(QPointF(0, 0), image);
  painter.setWorldTransform(world);
}

}  // namespace

void DeviceScaledImage::draw(QPainter& painter, const QRectF& rect, const QImage& image) {
  const QTransform device = painter.deviceTransform();
  if (!rasterTargetOf(painter) || device.type() > QTransform::TxScale) {
    painter.drawImage(rect, image, QRectF(image.rect()));
    return;
  }
  const QRectF target = device.mapRect(rect);
  const QRect pixels = target.toAlignedRect();
  const Placement placement{image.cacheKey(), QSizeF(snapped(target.width()), snapped(target.height())),
                            QPointF(snapped(target.left() - pixels.left()), snapped(target.top() - pixels.top())),
                            painter.testRenderHint(QPainter::SmoothPixmapTransform)};
  _timesAsked = _asked == placement ? _timesAsked + 1 : 1;
  _asked = placement;
  if (placement.phase.isNull() && placement.size == QSizeF(image.size())) {
    copyAt(painter, pixels.topLeft(), image);
    return;
  }
  if (_made != placement && _timesAsked >= timesAskedBeforeCopy && qint64(pixels.width()) * pixels.height() <= maxPixels) {
    _scaled = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    _scaled.fill(Qt::transparent);
    QPainter scaler(&_scaled);
    scaler.setRenderHint(QPainter::SmoothPixmapTransform, placement.smooth);
    scaler.drawImage(QRectF(placement.phase, target.size()), image, QRectF(image.rect()));
    _made = placement;
  }
  if (_made == placement) {
    copyAt(painter, pixels.topLeft(), _scaled);
    return;
  }
  _made.reset();
  _scaled = QImage();
  painter.drawImage(rect, image, QRectF(image.rect()));
}
