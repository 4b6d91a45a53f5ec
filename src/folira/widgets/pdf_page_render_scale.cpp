/*
 * Chooses image scales for pages; the scale for ex pages starts from the pixel ratio and is capped
 * by the scale of ordinary pages.
 */
#include "folira/widgets/pdf_page_render_scale.h"

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_viewer_params.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxExPageImageSide = 2450;

}  // namespace

double pdfPageRenderScale(const PageInfo& page, const PdfViewerParams& params, PdfViewerController& controller) {
  if (!params.pageRenderScaleProvider) return params.baseRenderScale;
  return params.pageRenderScaleProvider(page, controller, params.baseRenderScale).value_or(params.baseRenderScale);
}

double exPageRenderScale(const PageInfo& page, const QRectF& layoutRect, double pixelRatio,
                         const PdfViewerParams& params, PdfViewerController& controller) {
  // A ratio of 3 gives 4. The clamp also keeps log2 finite for a ratio of 0.
  const double covering = std::pow(2.0, std::ceil(std::log2(std::clamp(pixelRatio, 0.125, 16.0))));
  const double longerSide = std::max(layoutRect.width(), layoutRect.height());
  // The caps can break the power of two: a side of 1000 limits 4 to 2.45.
  return std::min({covering, pdfPageRenderScale(page, params, controller), kMaxExPageImageSide / longerSide});
}
