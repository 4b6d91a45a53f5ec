#pragma once

#include "folira/pdfium/pdfium_api.h"

#include <cstdint>
#include <memory>

// A PDFium object closed by its own close call when the owner leaves scope,
// also when a job raises halfway.
template <typename T>
using PdfiumHandle = std::unique_ptr<T, void (*)(T*)>;

// Jobs receive handles as plain addresses.
template <typename T>
T* fromAddress(uintptr_t address) {
  return reinterpret_cast<T*>(address);
}

template <typename T>
uintptr_t toAddress(T* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

// Raises PdfException "FPDF_LoadPage(<n>) failed." when PDFium cannot load
// the 1-based page.
PdfiumHandle<pdfium::Page> loadPdfiumPage(const pdfium::Api& api, uintptr_t document, int pageNumber);
// Empty when the page has no text page.
PdfiumHandle<pdfium::TextPage> loadPdfiumTextPage(const pdfium::Api& api, pdfium::Page* page);
