#pragma once

#include "folira/pdfium/pdf_native_page_box.h"
#include "folira/pdfium/pdfium_api.h"

#include <optional>

// The content transform that fits a copied page into a target size: the
// page as displayed (W × H, turned by `quarterTurns` clockwise), scaled
// uniformly, upright and centred. With the page's visible box, the box's
// lower-left corner moves to the origin first.
struct PdfImportPageMatrix {
  static pdfium::Matrix fitting(double displayedWidth, double displayedHeight, int quarterTurns,
                                double targetWidth, double targetHeight,
                                const std::optional<PdfNativePageBox>& box);
};
