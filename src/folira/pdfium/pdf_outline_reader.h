#pragma once

#include "folira/pdfium/pdf_outline_node.h"
#include "folira/pdfium/pdfium_api.h"

#include <cstdint>
#include <vector>

namespace PdfOutlineReader {

// Inside a worker job: the bookmark tree depth first, siblings in PDFium's
// order. A chain that loops back or nests deeper than kMaxDepth stops there,
// so a malformed file can neither hang the reader nor exhaust its stack.
constexpr int kMaxDepth = 256;

std::vector<PdfOutlineNode> read(const pdfium::Api& api, uintptr_t document);

}  // namespace PdfOutlineReader
