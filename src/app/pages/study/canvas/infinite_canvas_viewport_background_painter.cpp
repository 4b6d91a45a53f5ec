#include "pages/study/canvas/infinite_canvas_viewport_background_painter.h"

#include "controllers/infinite_canvas_controller.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {

constexpr QRgb kGridColor = 0xFFE5EAF3;
constexpr QRgb kDotColor = 0xFFDBE2F1;

QPointF toViewport(const QTransform& matrix, double x, double y) {
  return matrix.map(InfiniteCanvasController::canvasToScene({x, y}));
}

}  // namespace

_InfiniteCanvasViewportBackgroundPainter::_InfiniteCanvasViewportBackgroundPainter(
    InfiniteCanvasBackgroundStyle backgroundStyle, std::optional<QColor> backgroundColor, QTransform viewMatrix,
    QRectF visibleCanvasRect)
    : backgroundStyle(backgroundStyle),
      backgroundColor(std::move(backgroundColor)),
      viewMatrix(viewMatrix),
      visibleCanvasRect(visibleCanvasRect) {}

void _InfiniteCanvasViewportBackgroundPainter::paint(QPainter& canvas, QSizeF size) const {
  const QColor fill = backgroundColor.value_or(Qt::white);
  if (fill.alpha() > 0) canvas.fillRect(QRectF(QPointF(), size), fill);
  const double zoom = InfiniteCanvasController::zoomOf(viewMatrix);
  if (spacing * zoom < minPixelSpacing) return;
  if (backgroundStyle == InfiniteCanvasBackgroundStyle::squareGrid) _paintGrid(canvas, zoom);
  if (backgroundStyle == InfiniteCanvasBackgroundStyle::lightDot) _paintDots(canvas, zoom);
}

void _InfiniteCanvasViewportBackgroundPainter::_paintGrid(QPainter& canvas, double zoom) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(QPen(QColor(kGridColor), 0.2 * zoom));
  const QRectF& v = visibleCanvasRect;
  for (double k = std::floor(v.left() / spacing); k * spacing <= v.right(); ++k)
    canvas.drawLine(toViewport(viewMatrix, k * spacing, v.top()), toViewport(viewMatrix, k * spacing, v.bottom()));
  for (double k = std::floor(v.top() / spacing); k * spacing <= v.bottom(); ++k)
    canvas.drawLine(toViewport(viewMatrix, v.left(), k * spacing), toViewport(viewMatrix, v.right(), k * spacing));
  canvas.restore();
}

// One call for every dot: round points of the dot's diameter.
void _InfiniteCanvasViewportBackgroundPainter::_paintDots(QPainter& canvas, double zoom) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(QPen(QColor(kDotColor), 0.5 * zoom, Qt::SolidLine, Qt::RoundCap));
  QPolygonF dots;
  const QRectF& v = visibleCanvasRect;
  for (double i = std::floor(v.left() / spacing); i * spacing <= v.right(); ++i) {
    for (double j = std::floor(v.top() / spacing); j * spacing <= v.bottom(); ++j)
      dots << toViewport(viewMatrix, i * spacing, j * spacing);
  }
  canvas.drawPoints(dots);
  canvas.restore();
}

bool _InfiniteCanvasViewportBackgroundPainter::shouldRepaint(const _InfiniteCanvasViewportBackgroundPainter& old) const {
  return old.backgroundStyle != backgroundStyle || old.backgroundColor != backgroundColor ||
         old.viewMatrix != viewMatrix || old.visibleCanvasRect != visibleCanvasRect;
}
