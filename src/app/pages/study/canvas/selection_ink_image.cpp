#include "pages/study/canvas/selection_ink_image.h"

#include <QPainter>

#include <cmath>

namespace {

// Of the view's width and height, what the image holds beyond each edge:
// a drag moves that far before the image is drawn again.
constexpr double kMarginShare = 0.25;
// Device pixels of rounding an image may miss and still cover the view.
constexpr double kCoverSlack = 1;

QTransform scalePart(const QTransform& t) { return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0); }

bool sameScale(const QTransform& a, const QTransform& b) {
  return qFuzzyCompare(a.m11(), b.m11()) && qFuzzyCompare(1 + a.m12(), 1 + b.m12()) &&
         qFuzzyCompare(1 + a.m21(), 1 + b.m21()) && qFuzzyCompare(a.m22(), b.m22());
}

QRect outwardPixels(const QRectF& rect) {
  if (rect.isEmpty()) return {};
  return QRect(QPoint(int(std::floor(rect.left())), int(std::floor(rect.top()))),
               QPoint(int(std::ceil(rect.right())) - 1, int(std::ceil(rect.bottom())) - 1));
}

void paintDirectly(QPainter& painter, const QTransform& preview, const SelectionInkImage::InkPainter& ink) {
  painter.save();
  painter.setWorldTransform(preview * painter.worldTransform());
  ink(painter);
  painter.restore();
}

}  // namespace

void SelectionInkImage::paint(QPainter& painter, const QTransform& preview, const QSizeF& viewport, qint64 content,
                              const InkBounds& bounds, const InkPainter& ink) {
  const QTransform world = painter.worldTransform();
  if (world.isRotating()) {
    paintDirectly(painter, preview, ink);
    return;
  }
  const double dpr = painter.device()->devicePixelRatioF();
  // Scene to device pixels for the ink where it lies, and where the drag
  // shows it.
  const QTransform drawn = world * QTransform::fromScale(dpr, dpr);
  const QTransform shown = preview * drawn;
  const QSizeF deviceSize = viewport * dpr;
  if (content != _content) {
    _content = content;
    _inkBounds = bounds();
    _drawn = false;
  }
  if (!_drawn || !sameScale(drawn, _drawnScale) || !_covers(shown, deviceSize))
    _redraw(drawn, shown, deviceSize, ink);
  if (_area.isEmpty()) return;
  if (_image.isNull()) {
    // Out of memory for the image: the frame is drawn the slow way.
    paintDirectly(painter, preview, ink);
    return;
  }
  painter.save();
  const QTransform imageToWorld = _sceneToImage.inverted() * preview * world;
  painter.setWorldTransform(imageToWorld);
  // A drag that only moves copies pixels; one that scales or turns them
  // blends neighbours.
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        (imageToWorld * QTransform::fromScale(dpr, dpr)).type() > QTransform::TxTranslate);
  painter.drawImage(QPointF(), _image);
  painter.restore();
}

void SelectionInkImage::clear() {
  _image = QImage();
  _area = QRect();
  _content.reset();
  _drawn = false;
}

bool SelectionInkImage::_covers(const QTransform& shown, const QSizeF& deviceSize) const {
  bool invertible = false;
  const QTransform back = shown.inverted(&invertible);
  if (!invertible) return true;
  const QRectF needed = back.mapRect(QRectF(QPointF(), deviceSize)).intersected(_inkBounds);
  if (needed.isEmpty()) return true;
  const QRectF held = QRectF(_area.translated(-_area.topLeft())).adjusted(-kCoverSlack, -kCoverSlack, kCoverSlack,
                                                                           kCoverSlack);
  return !_area.isEmpty() && held.contains(_sceneToImage.mapRect(needed));
}

void SelectionInkImage::_redraw(const QTransform& drawn, const QTransform& shown, const QSizeF& deviceSize,
                                const InkPainter& ink) {
  ++_redraws;
  _drawn = true;
  _drawnScale = scalePart(drawn);
  _image = QImage();
  bool invertible = false;
  const QTransform back = shown.inverted(&invertible);
  QRectF area;
  if (invertible) {
    const double dx = deviceSize.width() * kMarginShare;
    const double dy = deviceSize.height() * kMarginShare;
    const QRectF visible = drawn.mapRect(back.mapRect(QRectF(QPointF(), deviceSize)));
    area = visible.adjusted(-dx, -dy, dx, dy).intersected(drawn.mapRect(_inkBounds));
  }
  _area = outwardPixels(area);
  _sceneToImage = drawn * QTransform::fromTranslate(-_area.left(), -_area.top());
  if (_area.isEmpty()) return;
  QImage image(_area.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return;
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setWorldTransform(_sceneToImage);
  ink(canvas);
  canvas.end();
  _image = std::move(image);
}
