#pragma once

#include "folira/pdfium/pdf_link.h"
#include "folira/pdfium/pdfium_api.h"

#include <cstdint>
#include <vector>

// Worker-side readers of a page's links.
namespace PdfLinkReader {

// Link annotations in annotation order: with their destination (direct or
// through a go-to action), else with their URI; annotations that are not
// links, or whose URI does not parse, give nothing.
std::vector<PdfLink> annotationLinks(const pdfium::Api& api, uintptr_t document, int pageNumber);
// Web addresses PDFium finds in the page text, one rectangle per text box;
// an address that does not parse is skipped.
std::vector<PdfLink> webLinks(const pdfium::Api& api, uintptr_t document, int pageNumber);

}  // namespace PdfLinkReader
