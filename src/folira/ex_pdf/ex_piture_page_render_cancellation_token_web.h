#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"

// Picture pages are drawn by the viewer itself; the token only remembers.
class ExPiturePageRenderCancellationTokenWeb final : public PdfPageRenderCancellationToken {
 public:
  void cancel() override { _isCanceled = true; }
  bool isCanceled() const { return _isCanceled; }

 private:
  bool _isCanceled = false;
};
