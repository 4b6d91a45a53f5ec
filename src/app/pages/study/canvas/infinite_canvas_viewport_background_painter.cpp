#include "pages/study/canvas/infinite_canvas_viewport_background_painter.h"

#include "controllers/infinite_canvas_controller.h"
#include "pages/study/canvas/infinite_canvas_dot_sprites.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr QRgb kGridColor = 0xFFE5EAF3;
constexpr QRgb kDotColor = 0xFFDBE2F1;
constexpr int kPhases = InfiniteCanvasDotSprites::phases;

QPointF toViewport(const QTransform& matrix, double x, double y) {
  return matrix.map(InfiniteCanvasController::canvasToScene({x, y}));
}

// The device pixel a dot's centre falls in, and where within it.
struct DevicePlace {
  int pixel;
  int phase;
};

DevicePlace placeOf(double device) {
  const double pixel = std::floor(device);
  const int phase = int(std::lround((device - pixel) * kPhases));
  return phase == kPhases ? DevicePlace{int(pixel) + 1, 0} : DevicePlace{int(pixel), phase};
}

// Premultiplied source over target, as a painter blends by default.
QRgb over(QRgb source, QRgb target) {
  const int keep = 255 - qAlpha(source);
  const auto channel = [keep](int s, int t) { return s + (t * keep + 127) / 255; };
  return qRgba(channel(qRed(source), qRed(target)), channel(qGreen(source), qGreen(target)),
               channel(qBlue(source), qBlue(target)), channel(qAlpha(source), qAlpha(target)));
}

// Lays the sprite over the band, its left edge at x, cut to the band.
void layOver(QImage& band, const QImage& sprite, int x) {
  const int from = std::max(0, -x);
  const int to = std::min(sprite.width(), band.width() - x);
  for (int y = 0; y < sprite.height(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(sprite.constScanLine(y));
    auto* target = reinterpret_cast<QRgb*>(band.scanLine(y));
    for (int i = from; i < to; ++i) {
      if (source[i] != 0) target[x + i] = over(source[i], target[x + i]);
    }
  }
}

// One row of dots whose centres lie at the phase of a pixel's height, over
// the device area's width from its left.
QImage rowBand(const InfiniteCanvasDotSprites& sprites, const std::vector<DevicePlace>& columns, int rowPhase,
               const QRect& area) {
  QImage band(area.width(), sprites.size(), QImage::Format_ARGB32_Premultiplied);
  band.fill(Qt::transparent);
  std::array<QImage, kPhases> byColumnPhase;
  for (const DevicePlace& column : columns) {
    const int left = column.pixel - sprites.margin() - area.left();
    if (left + sprites.size() <= 0 || left >= band.width()) continue;
    QImage& sprite = byColumnPhase[column.phase];
    if (sprite.isNull()) sprite = sprites.sprite(column.phase, rowPhase);
    layOver(band, sprite, left);
  }
  return band;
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
  if (backgroundStyle == InfiniteCanvasBackgroundStyle::lightDot) _paintDots(canvas, size, zoom);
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

// Each dot is a copy of the sprite of its centre's phase. The dots of a
// row share their height, so a row is a copy of one band of dots, laid once
// for each phase of the rows' heights. Dots no wider than a device pixel
// the painter draws without a path: drawing them costs less than the
// sprites of a zoom level not seen before.
void _InfiniteCanvasViewportBackgroundPainter::_paintDots(QPainter& canvas, QSizeF size, double zoom) const {
  const QTransform toDevice = canvas.deviceTransform();
  const double deviceDiameter = 0.5 * zoom * std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
  if (viewMatrix.type() > QTransform::TxScale || toDevice.type() > QTransform::TxScale || deviceDiameter <= 1) {
    _paintEachDot(canvas, zoom);
    return;
  }
  const QRectF& v = visibleCanvasRect;
  const double firstColumn = std::floor(v.left() / spacing);
  const double firstRow = std::floor(v.top() / spacing);
  std::vector<DevicePlace> columns;
  for (double i = firstColumn; i * spacing <= v.right(); ++i)
    columns.push_back(placeOf(toDevice.map(toViewport(viewMatrix, i * spacing, firstRow * spacing)).x()));
  const InfiniteCanvasDotSprites sprites({0.5 * zoom, toDevice.m11(), toDevice.m22(), kDotColor});
  const QRect area = toDevice.mapRect(QRectF(QPointF(), size)).toAlignedRect();
  std::array<QImage, kPhases> bands;
  canvas.save();
  // In device pixels from here on.
  canvas.setWorldTransform(toDevice.inverted() * canvas.worldTransform());
  for (double j = firstRow; j * spacing <= v.bottom(); ++j) {
    const DevicePlace row = placeOf(toDevice.map(toViewport(viewMatrix, firstColumn * spacing, j * spacing)).y());
    const int top = row.pixel - sprites.margin();
    if (top > area.bottom() || top + sprites.size() <= area.top()) continue;
    QImage& band = bands[row.phase];
    if (band.isNull()) band = rowBand(sprites, columns, row.phase, area);
    canvas.drawImage(QPoint(area.left(), top), band);
  }
  canvas.restore();
}

// One call for every dot, round points of the dot's diameter where they
// fall.
void _InfiniteCanvasViewportBackgroundPainter::_paintEachDot(QPainter& canvas, double zoom) const {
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
