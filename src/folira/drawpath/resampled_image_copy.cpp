#include "folira/drawpath/resampled_image_copy.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/release_on_ink_worker.h"
#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPainter>

#include <utility>

namespace {

QImage pixelsOfPart(const QImage& image, const QRect& part) {
  return QImage(image.constBits() + part.top() * image.bytesPerLine() + part.left() * (image.depth() / 8),
                part.width(), part.height(), image.bytesPerLine(), image.format());
}

QTransform partToDeviceOf(const QRect& part, const QTransform& imageToDevice) {
  return QTransform::fromTranslate(part.left(), part.top()) * imageToDevice;
}

// The device pixels a part lands on, whatever the painter clips.
QRect coveredPixels(QPainter& canvas, const QTransform& partToDevice, const QSize& part) {
  const QRect target(QPoint(0, 0), rasterTargetOf(canvas)->size());
  return partToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(part))).toAlignedRect() & target;
}

// A paint that renews only some of the pixels (a live stroke's region)
// resamples them directly instead of asking for a copy of them all.
bool renewsAllOf(QPainter& canvas, const QRect& pixels) {
  const QRegion renewed = canvas.paintEngine()->systemClip();
  return !pixels.isEmpty() && !canvas.hasClipping() && (renewed.isEmpty() || renewed.contains(pixels));
}

}  // namespace

ResampledImageCopy::ResampledImageCopy(std::function<void()> onReady) : _onReady(std::move(onReady)) {}

void ResampledImageCopy::draw(QPainter& canvas, const QTransform& imageToDevice, const QImage& image,
                              const QRect& part, ImageResampling resampling) {
  const QTransform partToDevice = partToDeviceOf(part, imageToDevice);
  const QImage pixels = pixelsOfPart(image, part);
  if (resampling != ImageResampling::smooth || liesOnWholeDevicePixels(imageToDevice)) {
    _wanted.reset();
    releaseOnInkWorker(std::move(_copy));
    drawImageInBands(canvas, partToDevice, pixels, resampling);
    return;
  }
  const Source source{image.cacheKey(), part, imageToDevice, coveredPixels(canvas, partToDevice, part.size())};
  _wanted = source;
  if (!_copy.isNull() && _held == source) {
    drawImageInBands(canvas, QTransform::fromTranslate(source.pixels.left(), source.pixels.top()), _copy);
    return;
  }
  releaseOnInkWorker(std::move(_copy));
  if (!renewsAllOf(canvas, source.pixels)) {
    drawImageInBands(canvas, partToDevice, pixels);
    return;
  }
  if (!_resampling) _resampleOnWorker(source, image);
  drawImageInBands(canvas, partToDevice, pixels, ImageResampling::nearest);
}

// The worker holds its own reference to the image: a paint into it on the
// UI thread meanwhile writes into a copy of its pixels.
void ResampledImageCopy::_resampleOnWorker(const Source& source, const QImage& image) {
  _resampling = true;
  QFuture<QImage> resampling = InkWorkers::run(InkWorkers::backingPriority, [source, image] {
    QImage copy = transparentImage(source.pixels.size());
    QPainter resampler(&copy);
    resampler.setCompositionMode(QPainter::CompositionMode_Source);
    drawImageInBands(resampler,
                     partToDeviceOf(source.part, source.imageToDevice) *
                         QTransform::fromTranslate(-source.pixels.left(), -source.pixels.top()),
                     pixelsOfPart(image, source.part));
    return copy;
  });
  _task = resampling;
  [](ResampledImageCopy* self, std::weak_ptr<bool> alive, QFuture<QImage> resampling,
     Source source) -> QCoro::Task<void> {
    QImage copy =
        co_await tk::valueOrReported(std::move(resampling), QStringLiteral("缩放页面图像失败 (resampled image copy)"));
    co_await tk::nextLoopTurn();
    if (alive.expired()) co_return;
    self->_resampling = false;
    // A copy that failed asks for no repaint, which would only ask for it
    // again: the frames keep the nearest pixels.
    if (copy.isNull() || !self->_wanted) co_return;
    if (*self->_wanted == source) {
      self->_held = source;
      self->_copy = std::move(copy);
    }
    // Either the copy is in, or the frames now want another one.
    if (self->_onReady) self->_onReady();
  }(this, _alive, std::move(resampling), source);
}
