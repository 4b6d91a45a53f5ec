#include "pages/study/canvas/infinite_canvas_viewport_background_painter.h"

#include "controllers/infinite_canvas_controller.h"

#include <QPainter>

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

void _InfiniteCanvasViewportBackgroundPainter::_paintDots(QPainter& canvas, double zoom) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor(kDotColor));
  const double radius = 0.25 * zoom;
  const QRectF& v = visibleCanvasRect;
  for (double i = std::floor(v.left() / spacing); i * spacing <= v.right(); ++i) {
    for (double j = std::floor(v.top() / spacing); j * spacing <= v.bottom(); ++j)
      canvas.drawEllipse(toViewport(viewMatrix, i * spacing, j * spacing), radius, radius);
  }
  canvas.restore();
}

bool _InfiniteCanvasViewportBackgroundPainter::shouldRepaint(const _InfiniteCanvasViewportBackgroundPainter& old) const {
  return old.backgroundStyle != backgroundStyle || old.backgroundColor != backgroundColor ||
         old.viewMatrix != viewMatrix || old.visibleCanvasRect != visibleCanvasRect;
}
