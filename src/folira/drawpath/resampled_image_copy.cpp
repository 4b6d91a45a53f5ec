#include "folira/drawpath/resampled_image_copy.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"

#include <QPainter>

namespace {

QImage pixelsOfPart(const QImage& image, const QRect& part) {
  return QImage(image.constBits() + part.top() * image.bytesPerLine() + part.left() * (image.depth() / 8),
                part.width(), part.height(), image.bytesPerLine(), image.format());
}

}  // namespace

bool ResampledImageCopy::_holds(const QTransform& imageToDevice, const QImage& image, const QRect& part) const {
  return !_copy.isNull() && _source == image.cacheKey() && _part == part && _imageToDevice == imageToDevice;
}

void ResampledImageCopy::draw(QPainter& canvas, const QTransform& imageToDevice, const QImage& image,
                              const QRect& part, ImageResampling resampling) {
  const QTransform partToDevice = QTransform::fromTranslate(part.left(), part.top()) * imageToDevice;
  const QImage pixels = pixelsOfPart(image, part);
  if (resampling != ImageResampling::smooth || liesOnWholeDevicePixels(imageToDevice)) {
    _copy = QImage();
    drawImageInBands(canvas, partToDevice, pixels, resampling);
    return;
  }
  if (!_holds(imageToDevice, image, part) && !_resample(canvas, partToDevice, pixels)) {
    drawImageInBands(canvas, partToDevice, pixels);
    return;
  }
  _source = image.cacheKey();
  _part = part;
  _imageToDevice = imageToDevice;
  drawImageInBands(canvas, QTransform::fromTranslate(_pixels.left(), _pixels.top()), _copy);
}

// The copy covers every device pixel the part lands on, whatever the
// painter clips: a paint that renews only some of them (a live stroke's
// region) resamples them directly instead.
bool ResampledImageCopy::_resample(QPainter& canvas, const QTransform& partToDevice, const QImage& pixels) {
  _copy = QImage();
  const QRect target(QPoint(0, 0), rasterTargetOf(canvas)->size());
  const QRect covered = partToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(pixels.size()))).toAlignedRect() & target;
  const QRegion renewed = canvas.paintEngine()->systemClip();
  if (covered.isEmpty() || canvas.hasClipping() || (!renewed.isEmpty() && !renewed.contains(covered))) return false;
  _copy = transparentImage(covered.size());
  QPainter resampler(&_copy);
  resampler.setCompositionMode(QPainter::CompositionMode_Source);
  drawImageInBands(resampler, partToDevice * QTransform::fromTranslate(-covered.left(), -covered.top()), pixels);
  _pixels = covered;
  return true;
}
