/*
 * Lets the user choose a crop rectangle on an image that can be zoomed and panned. The crop is
 * kept in image pixels while zoom and pan only affect the view, so _scale, imageArea and _toView
 * convert between the two. A press decides what is gripped, moves then change either the crop or
 * the pan, and the release ends the drag. Wheel, pinch and double click all go through zoomAt, and
 * the pan is clamped after each change of zoom, pan or view size.
 */
#include "pages/study/image_crop_view.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One wheel notch (120 units) zooms by a fifth.
double wheelFactor(int angleDelta) { return std::pow(1.2, angleDelta / 120.0); }

}  // namespace

ImageCropView::ImageCropView(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

void ImageCropView::setImage(QImage image) {
  _image = std::move(image);
  _crop = QRectF(_image.rect());
  _zoom = 1;
  _pan = {};
  update();
}

QRect ImageCropView::cropRect() const {
  const int left = int(_crop.left());
  const int top = int(_crop.top());
  // The size is truncated from the exact extent: a frame from 10.7 to 50.2 gives left 10 and width
  // 39.
  return QRect(left, top, int(_crop.right() - left), int(_crop.bottom() - top));
}

void ImageCropView::setCropRect(QRectF rect) {
  // Cutting to the image keeps the crop inside it for every caller; _moveFrame relies on that.
  _crop = rect.intersected(QRectF(_image.rect()));
  update();
}

double ImageCropView::_fitScale() const {
  // A null image has no width or height to divide by.
  if (_image.isNull()) return 1;
  // The smaller ratio lets the whole image fit: 2000 × 1000 in a 400 × 400 view gives 0.2.
  return std::min(width() / double(_image.width()), height() / double(_image.height()));
}

double ImageCropView::_scale() const { return _fitScale() * _zoom; }

QRectF ImageCropView::imageArea() const {
  const QSizeF size = QSizeF(_image.size()) * _scale();
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _pan;
  return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImageCropView::zoomAt(QPointF viewPoint, double zoom) {
  if (_image.isNull()) return;
  const QRectF before = imageArea();
  // Taken at the old scale, before _zoom changes, to know which image point has to stay put.
  const QPointF imagePoint = (viewPoint - before.topLeft()) / _scale();
  _zoom = std::clamp(zoom, 1.0, maxZoom);
  const QRectF after = imageArea();
  // Shifts the pan by how far that point drifted. With a 400 wide image in a 400 wide view,
  // zooming to 2 at x = 100 moves the point to 0, so the pan grows by 100. The clamp that follows
  // may still override this near the image's edges.
  _pan += viewPoint - (after.topLeft() + imagePoint * _scale());
  _clampPan();
  update();
}

void ImageCropView::_clampPan() {
  const QSizeF size = QSizeF(_image.size()) * _scale();
  // Half the overhang is the furthest the centre may move: 800 in a view of 400 allows 200 either
  // way. With no overhang it is 0, which forces the image to the centre.
  const double spareX = std::max((size.width() - width()) / 2, 0.0);
  const double spareY = std::max((size.height() - height()) / 2, 0.0);
  _pan = QPointF(std::clamp(_pan.x(), -spareX, spareX), std::clamp(_pan.y(), -spareY, spareY));
}

QRectF ImageCropView::_toView(QRectF imageRect) const {
  const double scale = _scale();
  return QRectF(imageArea().topLeft() + imageRect.topLeft() * scale, imageRect.size() * scale);
}

ImageCropView::Grip ImageCropView::_gripAt(QPointF point) const {
  const QRectF frame = _toView(_crop);
  // Measured in view pixels, so the handles are equally easy to hit at every zoom. Near a corner
  // two sides grip together.
  Grip grip{std::abs(point.x() - frame.left()) < handleReach, std::abs(point.y() - frame.top()) < handleReach,
            std::abs(point.x() - frame.right()) < handleReach, std::abs(point.y() - frame.bottom()) < handleReach};
  // Inside but away from the sides, all four are set to move the frame; outside, none are, which
  // makes the drag a pan.
  if (!grip.any() && frame.contains(point)) grip = {true, true, true, true};
  return grip;
}

void ImageCropView::paintEvent(QPaintEvent*) {
  if (_image.isNull()) return;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = imageArea();
  canvas.drawImage(area, _image);
  const QRectF frame = _toView(_crop);
  // The path's default odd-even fill leaves the overlap of the two rectangles empty, so only the
  // area around the frame is dimmed.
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
  _grip = _gripAt(event->position());
  _lastPosition = event->position();
}

void ImageCropView::mouseMoveEvent(QMouseEvent* event) {
  if (!_grip) return;
  const QPointF viewDelta = event->position() - _lastPosition;
  _lastPosition = event->position();
  // The mouse moves in view pixels but the crop is in image pixels, hence the division.
  if (_grip->any()) return _moveFrame(viewDelta / _scale());
  _pan += viewDelta;
  _clampPan();
  update();
}

void ImageCropView::_moveFrame(QPointF delta) {
  QRectF moved = _crop;
  const bool whole = _grip->left && _grip->top && _grip->right && _grip->bottom;
  if (whole) {
    moved.translate(delta);
    // Clamping the position instead of cutting the edges keeps the frame's size when it is pushed
    // against the image's border.
    moved.moveLeft(std::clamp(moved.left(), 0.0, double(_image.width()) - moved.width()));
    moved.moveTop(std::clamp(moved.top(), 0.0, double(_image.height()) - moved.height()));
  } else {
    // A side stops 8 image pixels short of its opposite: with the right at 200, dragging the left
    // from 100 by 150 gives 192, not 250. Sides dragged past the image are cut by setCropRect.
    if (_grip->left) moved.setLeft(std::min(moved.left() + delta.x(), moved.right() - minimumCropPixels));
    if (_grip->right) moved.setRight(std::max(moved.right() + delta.x(), moved.left() + minimumCropPixels));
    if (_grip->top) moved.setTop(std::min(moved.top() + delta.y(), moved.bottom() - minimumCropPixels));
    if (_grip->bottom) moved.setBottom(std::max(moved.bottom() + delta.y(), moved.top() + minimumCropPixels));
  }
  setCropRect(moved);
}

void ImageCropView::mouseReleaseEvent(QMouseEvent*) { _grip.reset(); }

// At zoom 1 nothing overhangs the view, so the clamp in zoomAt also brings the pan back to zero.
void ImageCropView::mouseDoubleClickEvent(QMouseEvent* event) { zoomAt(event->position(), 1); }

void ImageCropView::wheelEvent(QWheelEvent* event) {
  zoomAt(event->position(), _zoom * wheelFactor(event->angleDelta().y()));
  event->accept();
}

void ImageCropView::resizeEvent(QResizeEvent* event) {
  // The fit scale and the overhang depend on the view's size, so a pan valid before may now be too
  // far.
  _clampPan();
  QWidget::resizeEvent(event);
}

bool ImageCropView::event(QEvent* event) {
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  const auto* gesture = static_cast<QNativeGestureEvent*>(event);
  // The gesture's value is a relative change: 0.1 zooms by a factor of 1.1. Other native gestures
  // are accepted without effect.
  if (gesture->gestureType() == Qt::ZoomNativeGesture) zoomAt(gesture->position(), _zoom * (1 + gesture->value()));
  return true;
}
