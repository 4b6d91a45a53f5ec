/*
 * Holds the arithmetic of both previews as functions that depend on their arguments alone. Page
 * sides and drag scales are divisors here and must be above zero.
 */
#include "pages/study/page_expansion_dialog_geometry.h"

#include <algorithm>
#include <cmath>

namespace page_expansion_geometry {

int clampedExpansion(qint64 stored) { return int(std::clamp<qint64>(stored, 0, maxExpansion)); }

int draggedExpansion(int startValue, double deltaPixels, double scale, bool growsWithDelta) {
  const double change = deltaPixels / scale;
  // A drag of 30 pixels at scale 1.5 is 20 points: 100 becomes 120 when the value grows with the
  // delta, else 80.
  return clampedExpansion(std::llround(growsWithDelta ? startValue + change : startValue - change));
}

double previewRenderScale(double pageWidth) { return std::clamp(900 / pageWidth, 1.0, 3.0); }

double maxPreviewPdfWidth(double available, double pageHeight, double pageWidth, bool uprightPhone) {
  double width = uprightPhone ? available / 2 : available;
  // With 800 available a landscape page gets min(560, 656) = 560, with 300 it gets min(210, 156) =
  // 156.
  if (pageHeight < pageWidth) width = std::min(width, std::min(0.7 * available, std::max(available - 2 * sideRoom, 0.0)));
  return std::max(width, 0.0);
}

double expansionPreviewScale(QSizeF available, QSizeF page, bool uprightPhone) {
  const double previewWidth = std::max(available.width() - sideRoom, 0.0);
  const double byWidth = maxPreviewPdfWidth(previewWidth, page.height(), page.width(), uprightPhone) / page.width();
  const double byHeight = (available.height() - sideRoom - valueBarHeight) / page.height();
  // The lower limit keeps the scale positive in a tiny widget, since drags divide by it.
  return std::max(0.01, std::min(byWidth, byHeight));
}

double calculateDragHandleHitLeft(double previewWidth, double lineX) {
  const double width = std::min(handleWidth, previewWidth);
  // In a box 400 wide, a line at 20 would give -30, which is raised to 0.
  return std::clamp(std::clamp(lineX, 0.0, previewWidth) - width / 2, 0.0, previewWidth - width);
}

double verticalPreviewScale(QSizeF canvas, QSizeF page, int top, int bottom) {
  const double byWidth = std::max(canvas.width() - sideRoom, 1.0) / page.width();
  const double byHeight = 0.6 * canvas.height() / (page.height() + top + bottom);
  return std::max(0.01, std::min(byWidth, byHeight));
}

double handleBandTop(double canvasHeight, double y) {
  return std::clamp(y - handleBandHeight / 2, 0.0, std::max(canvasHeight - handleBandHeight, 0.0));
}

}  // namespace page_expansion_geometry
