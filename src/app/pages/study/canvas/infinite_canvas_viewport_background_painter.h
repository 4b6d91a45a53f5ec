#pragma once

#include "database/models/infinite_canvas_background_style.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

class QPainter;

// The canvas's background layer: its colour and the dot or grid pattern of
// its style, every 9 millimetres of the canvas.
class _InfiniteCanvasViewportBackgroundPainter {
 public:
  static constexpr double spacing = 9;
  // Below this many pixels apart the pattern would only grey the screen.
  static constexpr double minPixelSpacing = 3;

  _InfiniteCanvasViewportBackgroundPainter(InfiniteCanvasBackgroundStyle backgroundStyle,
                                           std::optional<QColor> backgroundColor, QTransform viewMatrix,
                                           QRectF visibleCanvasRect);

  void paint(QPainter& canvas, QSizeF size) const;
  bool shouldRepaint(const _InfiniteCanvasViewportBackgroundPainter& old) const;

 private:
  void _paintGrid(QPainter& canvas, double zoom) const;
  void _paintDots(QPainter& canvas, QSizeF size, double zoom) const;
  void _paintEachDot(QPainter& canvas, double zoom) const;

  InfiniteCanvasBackgroundStyle backgroundStyle;
  std::optional<QColor> backgroundColor;
  QTransform viewMatrix;
  QRectF visibleCanvasRect;
};
