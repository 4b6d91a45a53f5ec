/*
 * Draws laser traces as a glowing stroke or dot: three blurred layers in the trace's colour, a
 * sharp core in that colour, then a sharp white centre. paintTraces chooses between line and dot
 * for each trace, and both go through drawBlurred for the glow and drawSharp for the rest.
 * opacityForElapsed stands apart and turns a trace's age into an opacity that can be handed to
 * paintTraces.
 */
#include "utils/laser_pointer_paint_helper.h"

#include "folira/drawpath/canvas_paint.h"
#include "toolkit/image/gaussian_blur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// alpha is multiplied by the overall opacity, while blur and scale are multiplied by the stroke
// width.
struct GlowLayer {
  double alpha;
  double blur;
  double scale;
};

// From the widest and faintest to the narrowest and strongest, painted in this order. At stroke
// width 4 the pens are 7.48, 4.88 and 3 wide and the blurs 5.2, 3.12 and 0.5, the last raised from
// 0.36 to its minimum.
constexpr GlowLayer kGlowLayers[] = {{0.14, 1.3, 1.87}, {0.28, 0.78, 1.22}, {0.88, 0.09, 0.75}};

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(clampUnit(alpha)));
  return color;
}

bool _isFiniteOffset(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A width that is zero, negative or not finite becomes 0.25, the smallest allowed.
double _normalizeStrokeWidth(double width) { return std::isfinite(width) && width > 0 ? std::max(width, 0.25) : 0.25; }

std::vector<QPointF> _sanitizePoints(const std::vector<QPointF>& points) {
  std::vector<QPointF> finite;
  std::copy_if(points.begin(), points.end(), std::back_inserter(finite), _isFiniteOffset);
  return finite;
}

QPen roundPen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

CanvasPaint _buildGlowPaint(const GlowLayer& layer, const QColor& color, double width, double opacity) {
  CanvasPaint paint;
  paint.pen = roundPen(withAlpha(color, layer.alpha * opacity), std::max(width * layer.scale, 1.0));
  return paint;
}

// Paints the shape into a layer of its own device-pixel bounds, blurs the
// layer and lays it on the canvas: the normal blur of a mask filter.
void drawBlurred(QPainter& canvas, const QPainterPath& path, const CanvasPaint& paint, double sigma) {
  const QTransform world = canvas.worldTransform();
  // The root of the determinant is the mean scale of the transform: a zoom of 2 has determinant 4
  // and doubles the blur. The blur runs on device pixels and needs its sigma in them.
  const double deviceScale = std::sqrt(std::abs(world.determinant()));
  const double deviceSigma = sigma * deviceScale;
  // A pen paints half its width outside the path, and a plain fill paints nothing there.
  const double reach = paint.pen.style() == Qt::NoPen ? 0 : paint.pen.widthF() / 2;
  QRectF bounds = world.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
  // A Gaussian has all but faded at three sigma: a sigma of 5.2 gives a margin of 17 pixels.
  const double margin = std::ceil(3 * deviceSigma) + 1;
  bounds.adjust(-margin, -margin, margin, margin);
  if (const QPaintDevice* device = canvas.device()) {
    // Cut to the device so that a far zoom does not allocate a huge layer. The margin stays around
    // it, because a shape just outside the edge still blurs into view.
    bounds =
        bounds.intersected(QRectF(0, 0, device->width(), device->height()).adjusted(-margin, -margin, margin, margin));
  }
  const QRect area = bounds.toAlignedRect();
  if (area.isEmpty()) return;
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    // The world transform comes first, then the shift that puts the area's corner at the layer's
    // origin.
    layerPainter.setWorldTransform(world * QTransform::fromTranslate(-area.left(), -area.top()));
    paint.applyTo(layerPainter);
    layerPainter.drawPath(path);
  }
  tk::GaussianBlur::apply(layer, deviceSigma);
  canvas.save();
  // The layer is already in device pixels, so the canvas transform must not apply a second time.
  canvas.resetTransform();
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(area.topLeft(), layer);
  canvas.restore();
}

void drawSharp(QPainter& canvas, const QPainterPath& path, const CanvasPaint& paint) {
  paint.applyTo(canvas);
  canvas.drawPath(path);
}

// Needs at least two points. Inner points serve as control points, and the curves meet halfway
// between neighbours, where their directions agree. For (0,0), (10,0), (10,10) the curve bends
// towards (10,0), ends at (10,5) and goes straight on to (10,10).
QPainterPath _buildSmoothPath(const std::vector<QPointF>& p) {
  QPainterPath path(p.front());
  if (p.size() == 2) {
    path.lineTo(p[1]);
    return path;
  }
  for (std::size_t i = 1; i + 1 < p.size(); ++i) path.quadTo(p[i], (p[i] + p[i + 1]) / 2);
  path.lineTo(p.back());
  return path;
}

void _drawGlowStroke(QPainter& canvas, const QPainterPath& path, const QColor& color, double width, double opacity) {
  for (const GlowLayer& layer : kGlowLayers) {
    drawBlurred(canvas, path, _buildGlowPaint(layer, color, width, opacity), std::max(width * layer.blur, 0.5));
  }
  CanvasPaint core;
  core.pen = roundPen(withAlpha(color, opacity * 0.95), std::max(width * 0.46, 0.62));
  drawSharp(canvas, path, core);
}

QPainterPath circle(const QPointF& centre, double radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

CanvasPaint fillOf(const QColor& color) {
  CanvasPaint paint;
  paint.brush = color;
  return paint;
}

void _paintDot(QPainter& canvas, const LaserPointerTrace& trace, double opacity) {
  const std::vector<QPointF> points = _sanitizePoints(trace.points);
  if (points.empty()) return;
  // Only the latest finite position is shown.
  const QPointF at = points.back();
  const double w = _normalizeStrokeWidth(trace.strokeWidth);
  for (const GlowLayer& layer : kGlowLayers) {
    // The scales give widths and a circle takes a radius, hence the half.
    drawBlurred(canvas, circle(at, std::max(w * layer.scale * 0.5, 0.5)),
                fillOf(withAlpha(trace.color, layer.alpha * opacity)), std::max(w * layer.blur, 0.5));
  }
  drawSharp(canvas, circle(at, std::max(0.46 * w * 0.5, 0.32)), fillOf(withAlpha(trace.color, 0.95 * opacity)));
  drawSharp(canvas, circle(at, std::max(std::max(w * 0.45, 0.75) * 0.5, 0.38)), fillOf(withAlpha(Qt::white, opacity)));
}

void _paintLine(QPainter& canvas, const LaserPointerTrace& trace, double opacity) {
  const std::vector<QPointF> points = _sanitizePoints(trace.points);
  if (points.empty()) return;
  if (points.size() == 1) {
    // A single point gives no path to stroke, so it is drawn as a dot even in line mode.
    _paintDot(canvas, trace, opacity);
    return;
  }
  const double w = _normalizeStrokeWidth(trace.strokeWidth);
  const QPainterPath path = _buildSmoothPath(points);
  _drawGlowStroke(canvas, path, trace.color, w, opacity);
  CanvasPaint centre;
  centre.pen = roundPen(withAlpha(Qt::white, opacity), std::max(w * 0.45, 0.75));
  drawSharp(canvas, path, centre);
}

}  // namespace

void LaserPointerPaintHelper::paintTraces(QPainter& canvas, const std::vector<LaserPointerTrace>& traces,
                                          double opacity) {
  if (!(opacity > 0)) return;
  // Painting the traces changes the canvas's pen, brush and hints, and the matching restore gives
  // the caller's back.
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  for (const LaserPointerTrace& trace : traces) {
    if (trace.mode == LaserPointerMode::dot) {
      _paintDot(canvas, trace, opacity);
    } else {
      _paintLine(canvas, trace, opacity);
    }
  }
  canvas.restore();
}

double LaserPointerPaintHelper::opacityForElapsed(int lifetimeMs, int elapsedMs) {
  if (lifetimeMs <= 0) return 0;
  const double x = static_cast<double>(elapsedMs) / lifetimeMs;
  if (x <= 0.1) return 1;
  if (x >= 1) return 0;
  // Full for the first tenth of the lifetime, then falling in a straight line towards 0.2, and 0
  // from the end on. With a lifetime of 1000 ms, 100 ms gives 1 and 550 ms gives 1 - 0.5 * 0.8 =
  // 0.6.
  return 1 - (x - 0.1) / 0.9 * 0.8;
}
