/*
 * Splits packed ARGB integers into channels, optionally scaling alpha by an opacity.
 */
#include "folira/pdfium/pdf_native_color.h"

#include <algorithm>
#include <cmath>

PdfNativeColor PdfNativeColor::fromArgb(int argb) {
  // Unsigned, so shifting a colour with the top bit set brings in no sign bits.
  const auto bits = static_cast<unsigned int>(argb);
  return {.red = (bits >> 16) & 0xff,
          .green = (bits >> 8) & 0xff,
          .blue = bits & 0xff,
          .alpha = (bits >> 24) & 0xff};
}

PdfNativeColor PdfNativeColor::fromArgb(int argb, int opacity) {
  PdfNativeColor color = fromArgb(argb);
  const double factor = std::clamp(opacity, 0, 255) / 255.0;
  // Alpha 128 at opacity 128 gives 64.25, stored as 64.
  color.alpha = static_cast<unsigned int>(std::lround(color.alpha * factor));
  return color;
}
