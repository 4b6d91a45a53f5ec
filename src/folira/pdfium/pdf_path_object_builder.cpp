/*
 * Maps top-down page points into PDF space and bounds stroke widths: 0 becomes 0.1, 5000 becomes
 * 1000.
 */
#include "folira/pdfium/pdf_path_object_builder.h"

#include <algorithm>

QPointF PdfPathObjectBuilder::toPdf(QPointF topDown) const {
  return {_placement.originX + _placement.offsetX + topDown.x(),
          _placement.originY + _placement.pageHeight - _placement.offsetY - topDown.y()};
}

double PdfPathObjectBuilder::clampedStrokeWidth(double width) { return std::clamp(width, 0.1, 1000.0); }
