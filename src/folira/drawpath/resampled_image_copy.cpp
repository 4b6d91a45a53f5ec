#include "folira/drawpath/resampled_image_copy.h"

#include "folira/drawpath/banded_image_copy.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/nearest_scaled_pixels.h"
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

// pixels: the device pixels a copy of the part covers, which hold every
// pixel the engine writes of it.
QImage nearestPixelsOf(const QImage& image, const QRect& part, const QTransform& partToDevice, const QRect& pixels) {
  const std::optional<NearestScaledPixels> scaled = NearestScaledPixels::of(partToDevice, pixelsOfPart(image, part), pixels);
  return scaled ? scaled->pickedOver(pixels) : QImage();
}

QImage smoothPixelsOf(const QImage& image, const QRect& part, const QTransform& partToDevice, const QRect& pixels) {
  QImage copy = transparentImage(pixels.size());
  QPainter resampler(&copy);
  resampler.setCompositionMode(QPainter::CompositionMode_Source);
  drawImageInBands(resampler, partToDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()),
                   pixelsOfPart(image, part));
  return copy;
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
    releaseOnInkWorker(std::move(_nearest));
    drawImageInBands(canvas, partToDevice, pixels, resampling);
    return;
  }
  const Source source{image.cacheKey(), part, imageToDevice, coveredPixels(canvas, partToDevice, part.size())};
  _wanted = source;
  if (!_copy.isNull() && _held == source) {
    releaseOnInkWorker(std::move(_nearest));
    drawImageInBands(canvas, QTransform::fromTranslate(source.pixels.left(), source.pixels.top()), _copy);
    return;
  }
  releaseOnInkWorker(std::move(_copy));
  if (!renewsAllOf(canvas, source.pixels)) {
    releaseOnInkWorker(std::move(_nearest));
    drawImageInBands(canvas, partToDevice, pixels);
    return;
  }
  const bool blendsOver = canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
  if (!_resampling) _resampleOnWorker(source, image, blendsOver);
  if (blendsOver && !_nearest.isNull() && _nearestOf == source) {
    drawImageInBands(canvas, QTransform::fromTranslate(source.pixels.left(), source.pixels.top()), _nearest);
    return;
  }
  drawImageInBands(canvas, partToDevice, pixels, ImageResampling::nearest);
}

// A worker first picks the nearest pixels that the frames show meanwhile,
// so that they copy them rather than resample the image again each, then
// resamples it smoothly. The workers hold their own references to the
// image: a paint into it on the UI thread meanwhile writes into a copy of
// its pixels.
void ResampledImageCopy::_resampleOnWorker(const Source& source, const QImage& image, bool withNearest) {
  _resampling = true;
  const QTransform partToDevice = partToDeviceOf(source.part, source.imageToDevice);
  std::optional<QFuture<QImage>> picking;
  if (withNearest) {
    picking = InkWorkers::run(InkWorkers::backingPriority, [source, image, partToDevice] {
      return nearestPixelsOf(image, source.part, partToDevice, source.pixels);
    });
  }
  // Queued after the picking, which takes a fraction of its time: its task
  // is the one that a patch of the image waits for.
  QFuture<QImage> resampling = InkWorkers::run(InkWorkers::backingPriority, [source, image, partToDevice] {
    return smoothPixelsOf(image, source.part, partToDevice, source.pixels);
  });
  _task = resampling;
  [](ResampledImageCopy* self, std::weak_ptr<bool> alive, std::optional<QFuture<QImage>> picking,
     QFuture<QImage> resampling, Source source) -> QCoro::Task<void> {
    const QString failed = QStringLiteral("缩放页面图像失败 (resampled image copy)");
    if (picking) {
      QImage nearest = co_await tk::valueOrReported(std::move(*picking), failed);
      co_await tk::nextLoopTurn();
      if (alive.expired()) co_return;
      // What the frames show already: no repaint is asked for.
      releaseOnInkWorker(std::move(self->_nearest));
      if (self->_wanted == source && self->_copy.isNull()) {
        self->_nearestOf = source;
        self->_nearest = std::move(nearest);
      }
    }
    QImage copy = co_await tk::valueOrReported(std::move(resampling), failed);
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
  }(this, _alive, std::move(picking), std::move(resampling), source);
}
