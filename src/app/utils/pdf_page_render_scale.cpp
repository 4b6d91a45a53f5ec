/*
 * Picks a page image's scale by rounding the pixels its longest side needs up to a fixed tier, so
 * that nearby zoom levels share one image size.
 */
#include "utils/pdf_page_render_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

double resolvePdfPageRenderScale(double devicePixelScale, double estimatedScale, double width, double height) {
  const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
  if (!usable(width) || !usable(height) || !usable(estimatedScale)) return estimatedScale;
  constexpr std::array<double, 6> tiers{512, 768, 1024, 1536, 2048, 2450};
  const double longest = std::max(width, height);
  // For a 600 by 800 page at 2, needed is 1600, the tier 2048 and the scale 2.56, unless the
  // estimate is lower. An unusable device scale needs 0 and gets the 512 tier.
  const double needed = (usable(devicePixelScale) ? devicePixelScale : 0) * longest;
  const auto tier = std::find_if(tiers.begin(), tiers.end(), [&](double pixels) { return pixels >= needed; });
  const double target = tier == tiers.end() ? tiers.back() : *tier;
  return std::min({target / longest, estimatedScale, tiers.back() / longest});
}
