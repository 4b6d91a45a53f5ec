#include "folira/widgets/device_scaled_image.h"

#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "folira/widgets/device_pixel_region.h"
#include "toolkit/async/application_pool.h"
#include "toolkit/async/give_way_to_ui_thread.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <utility>

namespace {

constexpr int timesAskedBeforeCopy = 3;

// A pool of its own: the ink workers may all be building geometry for
// longer than the view rests, and the smooth page would wait for them.
QThreadPool& pageResamplers() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = tk::newApplicationPool();
    made.setMaxThreadCount(2);
    return made;
  }();
  return pool;
}

// A thousandth of a pixel apart is the same placement.
double snapped(double value) { return std::round(value * 1000) / 1000; }

// Part of the image resampled to a placement: `part` is in the placement's
// device pixels, counted from its top-left pixel.
QImage resampledPart(const QImage& image, QPointF phase, QSizeF size, bool smooth, const QRect& part) {
  QImage scaled = transparentImage(part.size());
  QPainter scaler(&scaled);
  scaler.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  scaler.drawImage(QRectF(phase - QPointF(part.topLeft()), size), image, QRectF(image.rect()));
  return scaled;
}

// The device pixels this paint may renew, and those its clip lets it write.
struct PaintedPixels {
  QRect renewed;
  QRect written;
};

PaintedPixels paintedPixelsOf(const QPainter& painter) {
  QRect renewed = rasterTargetOf(painter)->rect();
  const QRegion system = painter.paintEngine()->systemClip();
  if (!system.isEmpty()) renewed &= system.boundingRect();
  if (!painter.hasClipping()) return {renewed, renewed};
  return {renewed, renewed & painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect()};
}

}  // namespace

bool copyIfOnDevicePixels(QPainter& painter, const QRectF& rect, const QImage& image) {
  if (!rasterTargetOf(painter) || painter.deviceTransform().type() > QTransform::TxScale) return false;
  const QRectF target = painter.deviceTransform().mapRect(rect);
  const QRect pixels = target.toAlignedRect();
  const bool onPixels = snapped(target.left()) == pixels.left() && snapped(target.top()) == pixels.top() &&
                        QSizeF(snapped(target.width()), snapped(target.height())) == QSizeF(image.size());
  if (onPixels) copyAtDevicePixel(painter, pixels.topLeft(), image);
  return onPixels;
}

DeviceScaledImage::DeviceScaledImage(std::function<void()> onReady) : _onReady(std::move(onReady)) {}

void DeviceScaledImage::draw(QPainter& painter, const QRectF& rect, const QImage& image, Smoothing smoothing) {
  const QTransform device = painter.deviceTransform();
  if (!rasterTargetOf(painter) || device.type() > QTransform::TxScale) {
    painter.drawImage(rect, image, QRectF(image.rect()));
    return;
  }
  if (copyIfOnDevicePixels(painter, rect, image)) return;
  const QRectF target = device.mapRect(rect);
  const QRect pixels = target.toAlignedRect();
  const Placement placement{image.cacheKey(), QSizeF(snapped(target.width()), snapped(target.height())),
                            QPointF(snapped(target.left() - pixels.left()), snapped(target.top() - pixels.top())),
                            painter.testRenderHint(QPainter::SmoothPixmapTransform)};
  const bool rescaled = _asked && (!_asked->smooth || _asked->size != placement.size);
  _timesAsked = _asked == placement ? _timesAsked + 1 : 1;
  _asked = placement;
  if ((_timesAsked >= timesAskedBeforeCopy && _resampling != placement) || (_made == placement && !_scaled.isNull())) {
    keep(placement);
    if (qint64(pixels.width()) * pixels.height() > maxPixels) {
      copyTiles(painter, image, target.size(), pixels);
      return;
    }
    if (_scaled.isNull())
      _scaled = resampledPart(image, placement.phase, target.size(), placement.smooth, QRect(QPoint(), pixels.size()));
    copyAtDevicePixel(painter, pixels.topLeft(), _scaled);
    return;
  }
  _made.reset();
  _scaled = QImage();
  _tiles.clear();
  if (smoothing == Smoothing::now || !resamplesOnWorker(placement, rescaled, painter, pixels)) {
    painter.drawImage(rect, image, QRectF(image.rect()));
    return;
  }
  if (_resampling != placement) resampleOnWorker(placement, image, target.size(), pixels.size());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect, image, QRectF(image.rect()));
  painter.restore();
}

void DeviceScaledImage::keep(const Placement& placement) {
  if (_made == placement) return;
  _made = placement;
  _scaled = QImage();
  _tiles.clear();
}

// Only a paint that renews all the pixels the copy covers: one that renews
// some (a live stroke's region) would show the unsmoothed pixels beside
// smooth ones.
bool DeviceScaledImage::resamplesOnWorker(const Placement& placement, bool rescaled, QPainter& painter,
                                          const QRect& pixels) const {
  if (!_onReady || !placement.smooth || qint64(pixels.width()) * pixels.height() > maxPixels) return false;
  if (!rescaled && _resampling != placement) return false;
  const QRegion renewed = painter.paintEngine()->systemClip();
  return !painter.hasClipping() && (renewed.isEmpty() || renewed.contains(pixels));
}

// The worker holds its own reference to the image: a paint into it on the
// UI thread meanwhile writes into a copy of its pixels.
void DeviceScaledImage::resampleOnWorker(const Placement& placement, const QImage& image, QSizeF size, QSize pixels) {
  _resampling = placement;
  QFuture<QImage> resampling = QtConcurrent::run(&pageResamplers(), [placement, image, size, pixels] {
    tk::giveWayToTheUiThread(pageResamplers());
    return resampledPart(image, placement.phase, size, true, QRect(QPoint(), pixels));
  });
  [](DeviceScaledImage* self, std::weak_ptr<bool> alive, QFuture<QImage> resampling,
     Placement placement) -> QCoro::Task<void> {
    QImage copy =
        co_await tk::valueOrReported(std::move(resampling), QStringLiteral("缩放页面图像失败 (device scaled image)"));
    co_await tk::nextLoopTurn();
    if (alive.expired()) co_return;
    if (self->_resampling == placement) self->_resampling.reset();
    // A copy that failed asks for no repaint, which would only ask for it
    // again: the frames keep drawing without smoothing.
    if (copy.isNull() || self->_asked != placement) co_return;
    self->keep(placement);
    self->_scaled = std::move(copy);
    self->_onReady();
  }(this, _alive, std::move(resampling), placement);
}

// Tiles the clip lets the paint write are made when missing; tiles off the
// renewed pixels go.
void DeviceScaledImage::copyTiles(QPainter& painter, const QImage& image, QSizeF size, QRect pixels) {
  const PaintedPixels painted = paintedPixelsOf(painter);
  const QRect local(QPoint(), pixels.size());
  const QRect written = (painted.written & pixels).translated(-pixels.topLeft());
  const QRect renewed = (painted.renewed & pixels).translated(-pixels.topLeft());
  for (auto tile = _tiles.begin(); tile != _tiles.end();) {
    const QRect area(tile->first.first * tileSide, tile->first.second * tileSide, tileSide, tileSide);
    tile = area.intersects(renewed) ? std::next(tile) : _tiles.erase(tile);
  }
  if (written.isEmpty()) return;
  for (int row = written.top() / tileSide; row <= written.bottom() / tileSide; ++row) {
    for (int column = written.left() / tileSide; column <= written.right() / tileSide; ++column) {
      const QRect area = QRect(column * tileSide, row * tileSide, tileSide, tileSide) & local;
      QImage& tile = _tiles[{column, row}];
      if (tile.isNull()) tile = resampledPart(image, _made->phase, size, _made->smooth, area);
      copyAtDevicePixel(painter, pixels.topLeft() + area.topLeft(), tile);
    }
  }
}
