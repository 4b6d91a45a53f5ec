/*
 * Checks an image's stated size against its data and computes its placement matrix.
 */
#include "folira/pdfium/pdf_native_image_geometry.h"

#include <climits>
#include <cmath>

bool PdfNativeImageGeometry::pixelsMatch(const PdfNativeImageObject& image) {
  // The upper limit keeps the row stride, width × 4, within an int.
  if (image.pixelWidth <= 0 || image.pixelHeight <= 0 || image.pixelWidth > INT_MAX / 4) return false;
  if (image.png) return image.png->width == image.pixelWidth && image.png->height == image.pixelHeight;
  // Computed in 64 bits; a 2 × 3 picture needs exactly 24 bytes.
  return qint64(image.pixelWidth) * image.pixelHeight * 4 == image.pixels.size();
}

pdfium::Matrix PdfNativeImageGeometry::matrix(const PdfNativeImageObject& image, double originY,
                                              double originX) {
  const double angle = -image.rotation;
  const double a = std::cos(angle) * image.width;
  const double b = std::sin(angle) * image.width;
  const double c = -std::sin(angle) * image.height;
  const double d = std::cos(angle) * image.height;
  // (a + c) / 2 is where the unit square's centre lands; subtracting it centres the picture.
  // Unrotated, x 100 and width 50 give 125 − 25 = 100 plus the origin.
  const double e = originX + image.x + image.width / 2 - (a + c) / 2;
  const double f = originY + image.pageHeight - image.y - image.height / 2 - (b + d) / 2;
  return {.a = float(a), .b = float(b), .c = float(c), .d = float(d), .e = float(e), .f = float(f)};
}
