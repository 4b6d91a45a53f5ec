#pragma once

#include "folira/pdfium/pdf_dest.h"
#include "folira/pdfium/pdfium_api.h"

#include <optional>

namespace PdfDestReader {

// Inside a worker job: the destination as plain data. None without a
// destination or when PDFium cannot tell its view mode; a view mode above 8
// raises std::out_of_range.
std::optional<PdfDest> _pdfDestFromDest(const pdfium::Api& api, pdfium::Document* document,
                                        pdfium::Dest* dest);

}  // namespace PdfDestReader
