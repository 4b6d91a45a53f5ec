#pragma once

#include <QImage>

// Whether some pixel of the image is not fully opaque: such an image is
// kept as PNG, since a JPEG would turn those parts black.
inline bool hasTransparentPixels(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(line[x]) < 255) return true;
  }
  return false;
}
