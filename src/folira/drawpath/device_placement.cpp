/*
 * Ties a backing image to the device's pixel grid and decides how it can be drawn later.
 * covering() picks the scale, corner and size for a painter's current transform. As the view
 * moves, servesAs() and liesExactlyUnder() compare that record with the new transform, and
 * imageToDevice() gives the transform to draw through. The scale is read from m11 alone and used
 * for both axes, so placements suit unrotated, evenly scaled painters.
 */
#include "folira/drawpath/device_placement.h"

#include "folira/drawpath/scaled_raster_canvas.h"

#include <QPainter>

#include <cmath>

namespace {

// Of a pixel: a placement this close is the same placement.
constexpr double kTolerance = 1e-3;

}  // namespace

std::optional<DevicePlacement> DevicePlacement::covering(const QRectF& pageRect, const QPainter& canvas) {
  const QTransform device = canvas.deviceTransform();
  const double scale = device.m11();
  QRectF covered = pageRect;
  // A page over the limit is cut to the visible area plus a quarter of it on each side. A 2000 x
  // 1000 target gives at most 3000 x 1500 pixels before rounding.
  if (qint64(std::ceil(covered.width() * scale)) * qint64(std::ceil(covered.height() * scale)) > pixelLimit) {
    const QImage* target = rasterTargetOf(canvas);
    const QRectF visible = device.inverted().mapRect(QRectF(0, 0, target->width(), target->height()));
    covered &= visible.adjusted(-visible.width() / 4, -visible.height() / 4, visible.width() / 4,
                                visible.height() / 4);
  }
  if (covered.isEmpty()) return std::nullopt;
  // Rounded with the tolerance that tells placements apart, so that the
  // same view reached again through other arithmetic (a zoom back to where
  // it was) asks for the same placement, not one a pixel larger.
  const auto down = [](double pixels) { return std::floor(pixels + kTolerance); };
  const auto up = [](double pixels) { return int(std::ceil(pixels - kTolerance)); };
  // With left 10.3, scale 2 and dx 5.5, the edge falls at 26.1 and the corner at 26, which is page
  // x 10.25.
  const QPointF corner(down(covered.left() * scale + device.dx()), down(covered.top() * scale + device.dy()));
  const QPointF topLeft((corner.x() - device.dx()) / scale, (corner.y() - device.dy()) / scale);
  const QSize size(up((covered.right() - topLeft.x()) * scale), up((covered.bottom() - topLeft.y()) * scale));
  // Checked again because the visible part with its margins can still exceed the limit on a very
  // large target.
  if (size.isEmpty() || qint64(size.width()) * size.height() > pixelLimit) return std::nullopt;
  return DevicePlacement{scale, topLeft, size};
}

QTransform DevicePlacement::pageToImage() const {
  return QTransform(scale, 0, 0, scale, -topLeft.x() * scale, -topLeft.y() * scale);
}

bool DevicePlacement::liesExactlyUnder(const QTransform& device) const {
  // Much tighter than kTolerance because a scale error grows with the distance from the corner.
  if (std::abs(device.m11() - scale) > 1e-9) return false;
  const double x = topLeft.x() * scale + device.dx();
  const double y = topLeft.y() * scale + device.dy();
  return std::abs(x - std::round(x)) < kTolerance && std::abs(y - std::round(y)) < kTolerance;
}

bool DevicePlacement::servesAs(const DevicePlacement& wanted, const QTransform& device) const {
  // Both corners lie on whole device pixels, so a shift below half a pixel means they share the
  // same one.
  const QPointF shift = (topLeft - wanted.topLeft) * scale;
  return size == wanted.size && liesExactlyUnder(device) && std::abs(shift.x()) < 0.5 && std::abs(shift.y()) < 0.5;
}

QTransform DevicePlacement::imageToDevice(const QTransform& device) const {
  // Rounding drops the arithmetic residue, so the result is a translation by whole pixels that
  // copies without resampling.
  if (liesExactlyUnder(device)) {
    return QTransform::fromTranslate(std::round(topLeft.x() * scale + device.dx()),
                                     std::round(topLeft.y() * scale + device.dy()));
  }
  return pageToImage().inverted() * device;
}
