#include "folira/widgets/paint_box_shadow.h"

#include "folira/drawpath/scaled_raster_canvas.h"
#include "folira/widgets/device_pixel_region.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The sigma a blur radius stands for, as box shadows define it.
double sigmaOf(double blurRadius) { return blurRadius * 0.57735 + 0.5; }

// Where the shadow is at full strength, and how far out it fades.
struct ShadowCore {
  QRectF core;
  double band = 0;
};

ShadowCore coreOf(const QRectF& box, double blurRadius) {
  if (blurRadius <= 0) return {box, 0};
  const double sigma = std::min({sigmaOf(blurRadius), box.width() / 2, box.height() / 2});
  return {box.adjusted(sigma, sigma, -sigma, -sigma), 2 * sigma};
}

// The parts of an area outside the covered rectangle: above, below, left
// and right of it.
void fillOutside(QPainter& painter, const QRectF& area, const QRectF& covered, const QColor& color) {
  const QRectF hidden = area & covered;
  if (hidden.isEmpty()) {
    painter.fillRect(area, color);
    return;
  }
  const QRectF strips[] = {QRectF(area.topLeft(), QPointF(area.right(), hidden.top())),
                           QRectF(QPointF(area.left(), hidden.bottom()), area.bottomRight()),
                           QRectF(QPointF(area.left(), hidden.top()), hidden.bottomLeft()),
                           QRectF(hidden.topRight(), QPointF(area.right(), hidden.bottom()))};
  for (const QRectF& strip : strips)
    if (strip.width() > 0 && strip.height() > 0) painter.fillRect(strip, color);
}

void fillFadingEdges(QPainter& painter, const ShadowCore& shadow, const QColor& color) {
  const QRectF& core = shadow.core;
  const double band = shadow.band;
  QColor clear = color;
  clear.setAlpha(0);
  const auto edge = [&](const QRectF& area, QPointF from, QPointF to) {
    QLinearGradient fade(from, to);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    painter.fillRect(area, fade);
  };
  edge(QRectF(core.left(), core.top() - band, core.width(), band), core.topLeft(), core.topLeft() - QPointF(0, band));
  edge(QRectF(core.left(), core.bottom(), core.width(), band), core.bottomLeft(),
       core.bottomLeft() + QPointF(0, band));
  edge(QRectF(core.left() - band, core.top(), band, core.height()), core.topLeft(), core.topLeft() - QPointF(band, 0));
  edge(QRectF(core.right(), core.top(), band, core.height()), core.topRight(), core.topRight() + QPointF(band, 0));
  const auto corner = [&](QPointF centre, QPointF outward) {
    QRadialGradient fade(centre, band);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    painter.fillRect(QRectF(centre, centre + outward * band).normalized(), fade);
  };
  corner(core.topLeft(), {-1, -1});
  corner(core.topRight(), {1, -1});
  corner(core.bottomLeft(), {-1, 1});
  corner(core.bottomRight(), {1, 1});
}

// Device pixel rows, [first, end).
struct Rows {
  int first = 0;
  int end = 0;
};

// Fewer rows alike than this are filled as they are.
constexpr int minRepeatedRows = 64;

// The device pixels this paint may write.
QRect writablePixelsOf(const QPainter& painter) {
  QRect writable = rasterTargetOf(painter)->rect();
  const QRegion system = painter.paintEngine()->systemClip();
  if (!system.isEmpty()) writable &= system.boundingRect();
  if (painter.hasClipping()) writable &= painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
  return writable;
}

// The writable device rows in which the shadow's pixels are the same in
// every row: no part of it begins or ends there (the fills round their
// edges to whole pixels, and a row is kept clear of each edge), so that
// every edge's fade and every strip beside the covered box cross them
// alike. None where the painter antialiases, which would blend the parts'
// edges, or does not paint plain raster pixels.
std::optional<Rows> repeatedRowsOf(const QPainter& painter, const ShadowCore& shadow, const QRectF& covered) {
  if (!paintsScaledRasterImage(painter) || painter.testRenderHint(QPainter::Antialiasing) ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() < 1)
    return std::nullopt;
  double top = shadow.core.top();
  double bottom = shadow.core.bottom();
  const QRectF hidden = shadow.core & covered;
  if (!hidden.isEmpty()) {
    top = hidden.top();
    bottom = hidden.bottom();
  }
  const QTransform device = painter.deviceTransform();
  const QRect writable = writablePixelsOf(painter);
  const Rows rows{std::max(int(std::ceil(top * device.m22() + device.dy())) + 1, writable.top()),
                  std::min(int(std::floor(bottom * device.m22() + device.dy())) - 1, writable.bottom() + 1)};
  if (rows.end - rows.first < minRepeatedRows) return std::nullopt;
  return rows;
}

// One device row of the shadow, from the device column `left` on, filled as
// the painter would fill it, on a transparent image.
QImage shadowRow(const QPainter& painter, int row, int left, int width, const auto& fill) {
  QImage image(width, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  canvas.setWorldTransform(painter.deviceTransform() * QTransform::fromTranslate(-left, -row));
  fill(canvas);
  return image;
}

// The row's runs of pixels that are not transparent, copied down the rows:
// a transparent pixel leaves the device's pixel as it was.
void copyDownRows(QPainter& painter, const QImage& row, QPoint at, int rowCount) {
  const auto* pixels = reinterpret_cast<const QRgb*>(row.constBits());
  for (int start = 0; start < row.width();) {
    if (pixels[start] == 0) {
      ++start;
      continue;
    }
    int end = start;
    while (end < row.width() && pixels[end] != 0) ++end;
    QImage run(end - start, rowCount, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rowCount; ++y) std::copy(pixels + start, pixels + end, reinterpret_cast<QRgb*>(run.scanLine(y)));
    copyAtDevicePixel(painter, at + QPoint(start, 0), run);
    start = end;
  }
}

void fillClippedTo(QPainter& painter, const QRect& pixels, const auto& fill) {
  if (pixels.isEmpty()) return;
  painter.save();
  clipToDevicePixels(painter, pixels);
  fill(painter);
  painter.restore();
}

}  // namespace

void paintBoxShadowByFills(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius,
                           const QRectF& covered) {
  const ShadowCore shadow = coreOf(box, blurRadius);
  fillOutside(painter, shadow.core, covered, color);
  if (shadow.band > 0) fillFadingEdges(painter, shadow, color);
}

// The rows alike are filled once, in one row of their own, and copied down:
// filling a tall part of a semi-transparent shadow, the raster engine hands
// its rows to its fill threads and waits for them, which costs a frame far
// more than the few pixels of each row.
void paintBoxShadow(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius,
                    const QRectF& covered) {
  const auto fill = [&](QPainter& canvas) { paintBoxShadowByFills(canvas, box, color, blurRadius, covered); };
  const ShadowCore shadow = coreOf(box, blurRadius);
  const std::optional<Rows> rows = repeatedRowsOf(painter, shadow, covered);
  if (!rows) {
    fill(painter);
    return;
  }
  const QRect writable = writablePixelsOf(painter);
  fillClippedTo(painter, QRect(QPoint(writable.left(), writable.top()), QPoint(writable.right(), rows->first - 1)),
                fill);
  fillClippedTo(painter, QRect(QPoint(writable.left(), rows->end), writable.bottomRight()), fill);
  const QRect outer = painter.deviceTransform()
                          .mapRect(shadow.core.adjusted(-shadow.band, -shadow.band, shadow.band, shadow.band))
                          .toAlignedRect()
                          .adjusted(-1, 0, 1, 0) &
                      writable;
  if (outer.isEmpty()) return;
  copyDownRows(painter, shadowRow(painter, rows->first, outer.left(), outer.width(), fill),
               QPoint(outer.left(), rows->first), rows->end - rows->first);
}
