#include "folira/widgets/page_motion_images.h"

#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/drawpath/transparent_image.h"
#include "folira/widgets/device_scaled_image.h"

#include <QPainter>

PageMotionImages::PageMotionImages(std::function<bool()> isMoving, std::function<void()> repaint)
    : _isMoving(std::move(isMoving)), _repaint(std::move(repaint)) {
  _restCheck.setSingleShot(true);
  _restCheck.setInterval(restCheckMs);
  QObject::connect(&_restCheck, &QTimer::timeout, [this] { _onRestCheck(); });
}

void PageMotionImages::rest(const QPainter& painter, const QRectF& visible) {
  _pages.clear();
  _rest.reset();
  if (!paintsScaledRasterImage(painter)) return;
  const QTransform device = painter.deviceTransform();
  _rest = Rest{device, device.mapRect(visible).toAlignedRect(), painter.device()->devicePixelRatio()};
}

bool PageMotionImages::draw(QPainter& painter, int pageNumber, const QRectF& rect, const PaintPage& paintPage) {
  if (!_rest || !paintsScaledRasterImage(painter)) return false;
  auto composed = _pages.find(pageNumber);
  if (composed == _pages.end()) composed = _pages.emplace(pageNumber, _compose(rect, paintPage)).first;
  if (composed->second.image.isNull()) return false;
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
  if (!pixels.intersects(_rest->shown) || qint64(pixels.width()) * pixels.height() > maxPixels) return {};
  QImage image = transparentImage(pixels.size());
  image.setDevicePixelRatio(_rest->pixelRatio);
  QPainter canvas(&image);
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
