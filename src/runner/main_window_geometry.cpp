/*
 * Fits a wanted window rectangle into a screen's available area, shrinking it first and then
 * shifting it.
 */
#include "runner/main_window_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The logical pixels of the area whose device pixels all lie on the screen.
QRect wholeDevicePixels(const QRect& available, qreal devicePixelRatio) {
  const auto inward = [devicePixelRatio](int extent) {
    // At ratio 1.75 an extent of 1463 covers 2560.25 device pixels, is cut to 2560 and becomes
    // 1462. The 1e-9 keeps rounding error from costing a whole number one pixel.
    return int(std::floor(std::floor(extent * devicePixelRatio + 1e-9) / devicePixelRatio + 1e-9));
  };
  return {available.topLeft(), QSize(inward(available.width()), inward(available.height()))};
}

int placedWithin(int wanted, int length, int first, int last) {
  // Both ends are inclusive: length 1280 within 10 to 1909 starts at 630 at the latest.
  return std::clamp(wanted, first, std::max(first, last - length + 1));
}

}  // namespace

QRect MainWindowGeometry::fit(const QRect& wanted, const QRect& available, qreal devicePixelRatio) {
  const QRect area = wholeDevicePixels(available, devicePixelRatio);
  if (area.contains(wanted)) return wanted;
  const QRect inner = area.marginsRemoved(QMargins(edgeGap, edgeGap, edgeGap, edgeGap));
  const QSize size = wanted.size().boundedTo(inner.size());
  return {QPoint(placedWithin(wanted.x(), size.width(), inner.left(), inner.right()),
                 placedWithin(wanted.y(), size.height(), inner.top(), inner.bottom())),
          size};
}
