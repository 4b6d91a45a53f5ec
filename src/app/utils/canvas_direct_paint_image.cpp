/*
 * Paints from a kept image where it can: paint() compares the content and the device transform
 * with those of the last drawing, lets _redraw() render into _image when either differs, and
 * copies the image to the canvas at _area. Content, transform and area are stored before _redraw()
 * runs, which reads the last two. Where no image can be made, the callback paints on the canvas
 * itself.
 */
#include "utils/canvas_direct_paint_image.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

QRectF unitedOf(const std::vector<QRectF>& areas) {
  QRectF united;
  for (const QRectF& area : areas) united = united.united(area);
  return united;
}

QRect outwardPixels(const QRectF& rect) {
  if (rect.isEmpty()) return {};
  // QRect counts its right and bottom pixel as inside, hence the - 1: left 1.2 and right 3.5 give
  // pixels 1 to 3.
  return QRect(QPoint(int(std::floor(rect.left())), int(std::floor(rect.top()))),
               QPoint(int(std::ceil(rect.right())) - 1, int(std::ceil(rect.bottom())) - 1));
}

}  // namespace

void CanvasDirectPaintImage::paint(QPainter& canvas, const Content& content, bool keep, const DirectPainter& direct) {
  if (!keep) {
    clear();
    direct(canvas);
    return;
  }
  const QTransform device = canvas.deviceTransform();
  // A null image counts as a miss, so the next kept frame tries again after a failed _redraw().
  if (_content != content || _deviceTransform != device || _image.isNull()) {
    _content = content;
    _deviceTransform = device;
    _area = outwardPixels(device.mapRect(unitedOf(content.areas)));
    if (!_redraw(canvas, direct)) {
      direct(canvas);
      return;
    }
  }
  if (_area.isEmpty()) return;
  const double dpr = canvas.device()->devicePixelRatioF();
  canvas.save();
  // Device pixels onto device pixels: a copy, nothing blended in between.
  canvas.resetTransform();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  _image.setDevicePixelRatio(dpr);
  // _area is in device pixels and drawImage() takes logical units: at a ratio of 2, pixel 100 is
  // drawn at 50.
  canvas.drawImage(QPointF(_area.topLeft()) / dpr, _image);
  canvas.restore();
}

void CanvasDirectPaintImage::clear() {
  _image = QImage();
  _content.reset();
  _area = QRect();
}

// False when no image is made (too large, out of memory): the caller paints
// directly.
bool CanvasDirectPaintImage::_redraw(QPainter& canvas, const DirectPainter& direct) {
  _image = QImage();
  if (_area.isEmpty()) return true;
  if (_area.width() > maxEdge || _area.height() > maxEdge) return false;
  QImage image(_area.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  ++_redraws;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(canvas.renderHints());
  painter.setTransform(_deviceTransform * QTransform::fromTranslate(-_area.left(), -_area.top()));
  direct(painter);
  painter.end();
  _image = std::move(image);
  return true;
}
