/*
 * Picks a reduced decode size that keeps the aspect ratio, or none when no reduction is needed.
 */
#include "folira/widgets/resolve_screen_image_decode_size.h"

#include <algorithm>
#include <cmath>

std::optional<QSize> resolveScreenImageDecodeSize(int height, int width, std::optional<double> displayPixelWidth,
                                                  std::optional<double> displayPixelHeight, int maxDimension) {
  const int longest = std::max(width, height);
  double target = maxDimension;
  if (displayPixelWidth && displayPixelHeight && width > 0 && height > 0) {
    // The larger ratio makes the image cover the display box: 4000 x 2000 shown at 1000 x 1000
    // decodes at 2000 x 1000.
    const double ratio = std::min(1.0, std::max(*displayPixelWidth / width, *displayPixelHeight / height));
    target = std::max(std::ceil(longest * ratio), 1.0);
  }
  if (target >= longest) return std::nullopt;
  const auto scaled = [&](int side) { return std::max(int(std::round(side * target / longest)), 1); };
  return QSize(scaled(width), scaled(height));
}
