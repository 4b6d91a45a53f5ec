/*
 * Passes a cancel to the attached render's flag, or remembers it for the next attach().
 */
#include "folira/pdfium/pdf_page_render_cancellation_token_pdfium.h"

void PdfPageRenderCancellationTokenPdfium::cancel() {
  _isCanceled = true;
  if (_cancelFlag) _cancelFlag->store(true);
}

void PdfPageRenderCancellationTokenPdfium::attach(Flag flag) {
  _cancelFlag = std::move(flag);
  if (_isCanceled) _cancelFlag->store(true);
}
