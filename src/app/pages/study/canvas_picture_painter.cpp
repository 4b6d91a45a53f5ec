/*
 * Draws a picture from the shared image cache into its box, with a lock badge in the corner when
 * it is locked.
 */
#include "pages/study/canvas_picture_painter.h"

#include "utils/pdf_ex_image_cache.h"

#include <QPainter>
#include <QPainterPath>

void CanvasPicturePainter::paint(QPainter& canvas, QPointF topLeft) const {
  const QRectF box(topLeft, size());
  // The local keeps the cache's result for the whole call, as paintImage gets only a raw pointer.
  const auto image = _imagePath.isEmpty() ? nullptr : PdfExImageCache::instance().getImage(_imagePath, true, false, _loaded);
  paintImage(canvas, box, image.get(), _isLocked);
}

void CanvasPicturePainter::paintImage(QPainter& canvas, const QRectF& box, const QImage* image, bool isLocked) {
  if (image) {
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the image to the box, whatever its own proportions.
    canvas.drawImage(box, *image);
    canvas.restore();
  }
  // Drawn even without an image, so a locked picture stays marked.
  if (isLocked) _paintLockBadge(canvas, box);
}

void CanvasPicturePainter::_paintLockBadge(QPainter& canvas, const QRectF& box) {
  // Shrinks with small boxes; the parts below are fractions of it.
  const double side = std::min({lockBadgeSide, box.width(), box.height()});
  const QRectF badge(box.right() - side, box.top(), side, side);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor(0, 0, 0, 140));
  canvas.drawRoundedRect(badge, side / 4, side / 4);
  const QRectF body(badge.left() + side * 0.25, badge.top() + side * 0.45, side * 0.5, side * 0.38);
  canvas.setBrush(Qt::white);
  canvas.drawRect(body);
  QPen shackle(Qt::white, side * 0.09);
  canvas.setPen(shackle);
  canvas.setBrush(Qt::NoBrush);
  // Qt counts sixteenths of a degree, so this is the upper half of the ellipse.
  canvas.drawArc(QRectF(body.left() + side * 0.07, badge.top() + side * 0.18, side * 0.36, side * 0.5), 0, 180 * 16);
  canvas.restore();
}
