#pragma once

// Device pixels of a raster painter: which ones a rectangle covers wholly,
// painting restricted to a set of them, and images copied onto them. A paint that knows a pixel will
// be painted over opaquely leaves it out.
#include "folira/drawpath/scaled_raster_canvas.h"

#include <QColor>
#include <QPainter>
#include <QRegion>

#include <cmath>

// The device pixels lying wholly inside a rectangle of the painter's
// coordinates; none where the painter does not paint raster pixels through
// a scale and translation (nothing is then known to be covered).
inline QRect wholeDevicePixelsIn(const QPainter& painter, const QRectF& rect) {
  if (!rasterTargetOf(painter) || painter.deviceTransform().type() > QTransform::TxScale) return {};
  const QRectF device = painter.deviceTransform().mapRect(rect);
  const int left = int(std::ceil(device.left())), top = int(std::ceil(device.top()));
  const int right = int(std::floor(device.right())), bottom = int(std::floor(device.bottom()));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// Intersects the painter's clip with device pixels.
inline void clipToDevicePixels(QPainter& painter, const QRect& pixels) {
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(devicePixelWorldOf(painter));
  painter.setClipRect(pixels, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setWorldTransform(world);
}

inline void clipToDevicePixels(QPainter& painter, const QRegion& pixels) {
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(devicePixelWorldOf(painter));
  painter.setClipRegion(pixels, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setWorldTransform(world);
}

// Pixel for pixel, with the top-left corner on a device pixel. Without
// smoothing, which changes no pixel of a copy, the raster engine blends the
// rows itself instead of handing them to its fill threads and waiting.
inline void copyAtDevicePixel(QPainter& painter, QPoint devicePixel, const QImage& image) {
  const QTransform world = painter.worldTransform();
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setWorldTransform(QTransform::fromTranslate(devicePixel.x(), devicePixel.y()) * devicePixelWorldOf(painter));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPointF(0, 0), image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.setWorldTransform(world);
}

// Fills an area of the painter's coordinates but for the covered device
// pixels (which wholeDevicePixelsIn found).
inline void fillAroundDevicePixels(QPainter& painter, const QRectF& area, const QRegion& covered, const QColor& color) {
  if (covered.isEmpty()) {
    painter.fillRect(area, color);
    return;
  }
  const QRegion around = QRegion(painter.deviceTransform().mapRect(area).toAlignedRect()) - covered;
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(devicePixelWorldOf(painter));
  for (const QRect& part : around) painter.fillRect(part, color);
  painter.setWorldTransform(world);
}
