/*
 * Scales PDF pages for import and for cover rendering.
 */
#include "pages/study/pdf_page_import_size.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

QSizeF resolvePdfImportPageSize(QSizeF pageSize, double targetWidth) {
  // The negated comparisons also refuse NaN, which "<= 0" would let through.
  if (!(pageSize.width() > 0) || !(pageSize.height() > 0) || !(targetWidth > 0)) {
    throw std::invalid_argument(QStringLiteral("PDF 页面尺寸必须大于零").toStdString());
  }
  return {targetWidth, pageSize.height() * targetWidth / pageSize.width()};
}

double resolvePdfCoverRenderScale(double width, double height) {
  const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
  if (!usable(width) || !usable(height)) return 0.5;
  // A longest side of 4096 gives 0.25; up to 2048 the scale stays 0.5.
  return std::min(0.5, 1024 / std::max(width, height));
}
