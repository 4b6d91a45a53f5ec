/*
 * Caches one composed image per page against the placement of the last frame at rest, and draws
 * moving frames from that cache. A frame at rest has to come first, since it records the placement
 * and empties the cache; composing happens on the first draw or earlier from the idle timer. Each
 * successful draw restarts a timer that ends the cache once motion stops.
 */
#include "folira/widgets/page_motion_images.h"

#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "folira/widgets/device_scaled_image.h"

#include <QPainter>
#include <QPaintEngine>

#include <utility>

PageMotionImages::PageMotionImages(std::function<bool()> isMoving, std::function<void()> repaint)
    : _isMoving(std::move(isMoving)), _repaint(std::move(repaint)) {
  _restCheck.setSingleShot(true);
  _restCheck.setInterval(restCheckMs);
  QObject::connect(&_restCheck, &QTimer::timeout, [this] { _onRestCheck(); });
  _idleCompose.setSingleShot(true);
  _idleCompose.setInterval(0);
  QObject::connect(&_idleCompose, &QTimer::timeout, [this] { _composeWaiting(); });
}

void PageMotionImages::rest(const QPainter& painter, const QRectF& visible) {
  _pages.clear();
  _waiting.clear();
  _rest.reset();
  if (!paintsScaledRasterImage(painter)) return;
  const QTransform device = painter.deviceTransform();
  const QRect shown = device.mapRect(visible).toAlignedRect();
  const QRegion renewed = painter.paintEngine()->systemClip();
  // An empty system clip means the paint is not restricted, so it counts as renewing everything
  // shown.
  const bool whole = !painter.hasClipping() && (renewed.isEmpty() || renewed.contains(shown));
  _rest = Rest{device, shown, painter.device()->devicePixelRatio(), whole};
}

void PageMotionImages::composeWhenIdle(int pageNumber, const QRectF& rect, PaintPage paintPage) {
  // The clock is invalid until the first draw in motion, so a view that has not moved yet composes
  // nothing ahead.
  if (!_rest || !_rest->whole || !_sinceMotion.isValid() || _sinceMotion.hasExpired(composeWhenIdleMs)) return;
  _waiting.insert_or_assign(pageNumber, Waiting{rect, std::move(paintPage)});
  _idleCompose.start();
}

void PageMotionImages::_composeWaiting() {
  // Emptied before composing, so a page queued from within a paint callback lands in the new map
  // and not in the one being walked.
  const std::map<int, Waiting> waiting = std::exchange(_waiting, {});
  if (!_rest) return;
  for (const auto& [pageNumber, page] : waiting)
    if (!_pages.contains(pageNumber)) _pages.emplace(pageNumber, _compose(page.rect, page.paintPage));
}

bool PageMotionImages::draw(QPainter& painter, int pageNumber, const QRectF& rect, const PaintPage& paintPage) {
  if (!_rest || !paintsScaledRasterImage(painter)) return false;
  _sinceMotion.start();
  auto composed = _pages.find(pageNumber);
  // Null results are stored too, so a page that is too large or was not shown is not tried again
  // on every frame.
  if (composed == _pages.end()) composed = _pages.emplace(pageNumber, _compose(rect, paintPage)).first;
  if (composed->second.image.isNull()) return false;
  // Back to document units through the old placement; the painter then applies the current one. An
  // image 200 pixels wide made at scale 2 covers 100 units, and 300 pixels at scale 3.
  const QRectF where = _rest->device.inverted().mapRect(QRectF(composed->second.pixels));
  if (!copyIfOnDevicePixels(painter, where, composed->second.image)) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(where, composed->second.image);
    painter.restore();
  }
  _restCheck.start();
  return true;
}

// Painted as the frame at rest painted it, its device pixels counted from
// the page's top-left one; transparent where nothing covers the page.
PageMotionImages::Composed PageMotionImages::_compose(const QRectF& rect, const PaintPage& paintPage) const {
  const QRect pixels = _rest->device.mapRect(rect).toAlignedRect();
  // Widened to 64 bits before multiplying, so huge zooms cannot overflow; 4096 x 4096 is exactly
  // the limit and still passes.
  if (!pixels.intersects(_rest->shown) || qint64(pixels.width()) * pixels.height() > maxPixels) return {};
  QImage image = transparentImage(pixels.size());
  image.setDevicePixelRatio(_rest->pixelRatio);
  QPainter canvas(&image);
  // Applied left to right: document to device, page corner to 0, then divided by the ratio the
  // image multiplies by again. At ratio 2 with the corner at 300, device column 500 becomes 200,
  // then 100, and lands on image pixel 200.
  canvas.setWorldTransform(_rest->device * QTransform::fromTranslate(-pixels.left(), -pixels.top()) *
                           QTransform::fromScale(1 / _rest->pixelRatio, 1 / _rest->pixelRatio));
  paintPage(canvas);
  canvas.end();
  // Painted as the screen is, in its logical units; drawn by its pixels.
  image.setDevicePixelRatio(1);
  return {std::move(image), pixels};
}

void PageMotionImages::_onRestCheck() {
  if (_isMoving()) {
    _restCheck.start();
    return;
  }
  _pages.clear();
  if (_repaint) _repaint();
}
