#include "pages/study/state_machine/lasso_stroke_raster.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPicture>

#include <cmath>

namespace {

// The view around what is visible that a raster also holds, so that a
// short drag brings no blank part in.
constexpr double viewMargin = 0.25;
// Above this many pixels only the part near the view is held.
constexpr double pixelBudget = 8.0 * 1024 * 1024;

bool sameScale(const QTransform& a, const QTransform& b) {
  constexpr double tolerance = 1e-6;
  return std::abs(a.m11() - b.m11()) < tolerance && std::abs(a.m12() - b.m12()) < tolerance &&
         std::abs(a.m21() - b.m21()) < tolerance && std::abs(a.m22() - b.m22()) < tolerance;
}

// The device's pixels, grown by the margin on every side.
QRectF viewOf(const QPaintDevice& device) {
  const double ratio = device.devicePixelRatioF();
  const QRectF view(0, 0, device.width() * ratio, device.height() * ratio);
  return view.adjusted(-view.width() * viewMargin, -view.height() * viewMargin, view.width() * viewMargin,
                       view.height() * viewMargin);
}

}  // namespace

void LassoStrokeRaster::draw(QPainter& canvas, const QPicture& picture, const QTransform& rest) {
  const QRectF bounds = picture.boundingRect();
  if (bounds.isEmpty()) return;
  // World to device: the same for the current and the resting transform.
  const QTransform toDevice = canvas.worldTransform().inverted() * canvas.deviceTransform();
  const QTransform restDevice = rest * toDevice;
  QRectF needed = bounds;
  const QRectF deviceBounds = restDevice.mapRect(bounds);
  if (deviceBounds.width() * deviceBounds.height() > pixelBudget && canvas.device())
    needed = bounds.intersected(restDevice.inverted().mapRect(viewOf(*canvas.device())));
  if (needed.isEmpty()) return;
  if (!_holds(restDevice, needed)) _rasterize(picture, restDevice, needed);
  canvas.save();
  const bool resting = sameScale(canvas.worldTransform(), rest);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, !resting);
  canvas.setWorldTransform(_pictureToImage.inverted() * canvas.worldTransform());
  canvas.drawImage(QPointF(0, 0), _image);
  canvas.restore();
}

bool LassoStrokeRaster::_holds(const QTransform& restDevice, const QRectF& needed) const {
  if (_image.isNull()) return false;
  // Only the scale matters: a resting picture that moved is the same image, drawn elsewhere.
  return sameScale(_pictureToImage, restDevice) && _held.contains(needed);
}

void LassoStrokeRaster::_rasterize(const QPicture& picture, const QTransform& restDevice, const QRectF& needed) {
  const QRect pixels = restDevice.mapRect(needed).toAlignedRect().adjusted(-1, -1, 1, 1);
  _image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  _image.fill(Qt::transparent);
  _pictureToImage = restDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
  _held = _pictureToImage.inverted().mapRect(QRectF(_image.rect()));
  QPainter painter(&_image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(_pictureToImage);
  painter.drawPicture(0, 0, picture);
  ++_rasterizations;
}
