/*
 * Computes the matrix in three steps: uniform scale and centring, quarter turn, then the shift for
 * the box's corner.
 */
#include "folira/pdfium/pdf_import_page_matrix.h"

#include <algorithm>

pdfium::Matrix PdfImportPageMatrix::fitting(double w, double h, int quarterTurns, double targetWidth,
                                            double targetHeight,
                                            const std::optional<PdfNativePageBox>& box) {
  // The smaller ratio keeps the whole page inside: 100 × 200 into 200 × 200 gives s = 1, dx = 50,
  // dy = 0.
  const double s = std::min(targetWidth / w, targetHeight / h);
  const double dx = (targetWidth - w * s) / 2;
  const double dy = (targetHeight - h * s) / 2;
  double a = s, b = 0, c = 0, d = s, e = dx, f = dy;
  switch (quarterTurns) {
    case 1:
      a = 0, b = -s, c = s, d = 0, e = dx, f = dy + h * s;
      break;
    case 2:
      a = -s, b = 0, c = 0, d = -s, e = dx + w * s, f = dy + h * s;
      break;
    case 3:
      a = 0, b = s, c = -s, d = 0, e = dx + w * s, f = dy;
      break;
    default:
      break;
  }
  if (box) {
    // Subtracting the turned and scaled corner makes it land where the origin would.
    e -= a * box->left + c * box->bottom;
    f -= b * box->left + d * box->bottom;
  }
  return {float(a), float(b), float(c), float(d), float(e), float(f)};
}
