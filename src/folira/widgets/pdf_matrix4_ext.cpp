/*
 * Everything here rests on view = document * zoom + translation, read from and written to a
 * QTransform. The centre and the visible rectangle come from solving that equation for the
 * document point, and resizing solves it for the translation that keeps the centre.
 */
#include "folira/widgets/pdf_matrix4_ext.h"

#include "folira/widgets/finite_positive.h"

#include <cmath>

namespace PdfMatrix4Ext {

// One matrix entry is enough because both axes share the same zoom.
double zoom(const QTransform& matrix) { return matrix.m11(); }

QPointF zoomedTranslation(const QTransform& matrix) { return {matrix.dx(), matrix.dy()}; }

QTransform fromZoomAndTranslation(double zoom, QPointF translation) {
  return QTransform(zoom, 0, 0, zoom, translation.x(), translation.y());
}

// For a view 800 wide, dx -100 and zoom 2, the centre is (400 + 100) / 2 = 250. The zoom must not
// be zero.
QPointF calcPosition(const QTransform& matrix, QSizeF viewSize) {
  const double z = zoom(matrix);
  return {(viewSize.width() / 2 - matrix.dx()) / z, (viewSize.height() / 2 - matrix.dy()) / z};
}

// The margin is in view pixels, so it is divided by the zoom too: 800 wide, margin 20 and zoom 2
// give (800 - 40) / 2 = 380 points.
QRectF calcVisibleRect(const QTransform& matrix, QSizeF viewSize, double margin) {
  const double z = zoom(matrix);
  const QSizeF size((viewSize.width() - 2 * margin) / z, (viewSize.height() - 2 * margin) / z);
  const QPointF centre = calcPosition(matrix, viewSize);
  return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

QPointF transformOffset(const QTransform& matrix, QPointF point) { return matrix.map(point); }

bool isUsableSize(QSizeF size) {
  return isFinitePositive(size.width()) && isFinitePositive(size.height());
}

// Going from 800 to 1200 wide at zoom 2 gives zoom 3, and both show 400 points. A centre at x 250
// then needs dx = 600 - 750 = -150.
QTransform calcWidthPreservingResize(const QTransform& matrix, QSizeF oldSize, QSizeF newSize) {
  if (!isUsableSize(oldSize) || !isUsableSize(newSize) || !isFinitePositive(zoom(matrix))) return matrix;
  const QPointF centre = calcPosition(matrix, oldSize);
  const double newZoom = zoom(matrix) * newSize.width() / oldSize.width();
  // Usable inputs can still overflow to infinity or underflow to zero in the product.
  if (!isFinitePositive(newZoom)) return matrix;
  return fromZoomAndTranslation(newZoom, QPointF(newSize.width() / 2 - centre.x() * newZoom,
                                                 newSize.height() / 2 - centre.y() * newZoom));
}

QTransform interpolate(const QTransform& from, const QTransform& to, double progress) {
  const auto lerp = [progress](double a, double b) { return a + (b - a) * progress; };
  return fromZoomAndTranslation(lerp(zoom(from), zoom(to)),
                                QPointF(lerp(from.dx(), to.dx()), lerp(from.dy(), to.dy())));
}

}  // namespace PdfMatrix4Ext
