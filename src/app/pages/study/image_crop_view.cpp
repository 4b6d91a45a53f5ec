#include "pages/study/image_crop_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ImageCropView::ImageCropView(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

void ImageCropView::setImage(QImage image) {
  _image = std::move(image);
  _crop = QRectF(_image.rect());
  update();
}

QRect ImageCropView::cropRect() const {
  const int left = int(_crop.left());
  const int top = int(_crop.top());
  return QRect(left, top, int(_crop.right() - left), int(_crop.bottom() - top));
}

void ImageCropView::setCropRect(QRectF rect) {
  _crop = rect.intersected(QRectF(_image.rect()));
  update();
}

double ImageCropView::_scale() const {
  if (_image.isNull()) return 1;
  return std::min(width() / double(_image.width()), height() / double(_image.height()));
}

QRectF ImageCropView::imageArea() const {
  const QSizeF size = QSizeF(_image.size()) * _scale();
  return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QRectF ImageCropView::_toView(QRectF imageRect) const {
  const double scale = _scale();
  return QRectF(imageArea().topLeft() + imageRect.topLeft() * scale, imageRect.size() * scale);
}

ImageCropView::Grip ImageCropView::_gripAt(QPointF point) const {
  const QRectF frame = _toView(_crop);
  Grip grip{std::abs(point.x() - frame.left()) < handleReach, std::abs(point.y() - frame.top()) < handleReach,
            std::abs(point.x() - frame.right()) < handleReach, std::abs(point.y() - frame.bottom()) < handleReach};
  if (!grip.left && !grip.top && !grip.right && !grip.bottom && frame.contains(point)) grip = {true, true, true, true};
  return grip;
}

void ImageCropView::paintEvent(QPaintEvent*) {
  if (_image.isNull()) return;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = imageArea();
  canvas.drawImage(area, _image);
  const QRectF frame = _toView(_crop);
  QPainterPath outside;
  outside.addRect(area);
  outside.addRect(frame);
  canvas.fillPath(outside, QColor(0, 0, 0, 140));
  canvas.setPen(QPen(Qt::white, 2));
  canvas.drawRect(frame);
  canvas.setPen(QPen(Qt::white, 4));
  for (const QPointF corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
    canvas.drawPoint(corner);
}

void ImageCropView::mousePressEvent(QMouseEvent* event) {
  const Grip grip = _gripAt(event->position());
  if (grip.left || grip.top || grip.right || grip.bottom) _grip = grip;
  _lastPosition = event->position();
}

void ImageCropView::mouseMoveEvent(QMouseEvent* event) {
  if (!_grip) return;
  const QPointF delta = (event->position() - _lastPosition) / _scale();
  _lastPosition = event->position();
  QRectF moved = _crop;
  const bool whole = _grip->left && _grip->top && _grip->right && _grip->bottom;
  if (whole) {
    moved.translate(delta);
    moved.moveLeft(std::clamp(moved.left(), 0.0, double(_image.width()) - moved.width()));
    moved.moveTop(std::clamp(moved.top(), 0.0, double(_image.height()) - moved.height()));
  } else {
    if (_grip->left) moved.setLeft(std::min(moved.left() + delta.x(), moved.right() - minimumCropPixels));
    if (_grip->right) moved.setRight(std::max(moved.right() + delta.x(), moved.left() + minimumCropPixels));
    if (_grip->top) moved.setTop(std::min(moved.top() + delta.y(), moved.bottom() - minimumCropPixels));
    if (_grip->bottom) moved.setBottom(std::max(moved.bottom() + delta.y(), moved.top() + minimumCropPixels));
  }
  setCropRect(moved);
}

void ImageCropView::mouseReleaseEvent(QMouseEvent*) { _grip.reset(); }
