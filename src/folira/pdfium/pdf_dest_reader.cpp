/*
 * Copies a PDFium destination into a PdfDest, which holds no PDFium handle.
 */
#include "folira/pdfium/pdf_dest_reader.h"

#include <algorithm>
#include <array>

namespace PdfDestReader {

std::optional<PdfDest> _pdfDestFromDest(const pdfium::Api& api, pdfium::Document* document,
                                        pdfium::Dest* dest) {
  if (!dest) return std::nullopt;
  const int pageIndex = api.FPDFDest_GetDestPageIndex(document, dest);
  unsigned long paramCount = 0;
  std::array<float, 4> params{};
  const unsigned long view = api.FPDFDest_GetView(dest, &paramCount, params.data());
  if (view == 0) return std::nullopt;
  // PDFium counts pages from 0, PdfDest from 1. The cap at 9 keeps a huge view mode from wrapping
  // in the int conversion, so that it still raises out_of_range.
  PdfDest result{pageIndex + 1, pdfDestCommandFromIndex(int(std::min(view, 9ul))), {}};
  for (unsigned long i = 0; i < std::min<unsigned long>(paramCount, params.size()); ++i)
    result.params.push_back(double(params[i]));
  return result;
}

}  // namespace PdfDestReader
