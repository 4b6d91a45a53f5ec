#pragma once

// Poppler's pdftoppm as the reference renderer of PDF pages, and how far a
// render is from its reference.
#include <QImage>
#include <QString>

namespace test_pdf {

// Page n (1-based) of the file at `dpi`, as RGB32; null when pdftoppm failed.
QImage popplerRender(const QString& pdfPath, int pageNumber, double dpi);

struct ImageDifference {
  // Mean absolute difference per channel, 0 to 255.
  double mean = 0;
  // Share of pixels whose channels differ by more than 96 in sum (edges the
  // two renderers antialias differently).
  double farShare = 0;
};

// Both images of one size.
ImageDifference differenceOf(const QImage& rendered, const QImage& reference);

}  // namespace test_pdf
