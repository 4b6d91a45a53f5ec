#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"

#include <memory>

// One piece of page-image work the viewer may still call off: remembers
// that it was cancelled and passes the cancel on to the engine's token of
// the render, when the page has one (blank and picture pages have none).
class PageRenderTicket {
 public:
  explicit PageRenderTicket(std::shared_ptr<PdfPageRenderCancellationToken> engineToken = {})
      : _engineToken(std::move(engineToken)) {}

  void cancel() {
    _cancelled = true;
    if (_engineToken) _engineToken->cancel();
  }
  bool isCancelled() const { return _cancelled; }
  const std::shared_ptr<PdfPageRenderCancellationToken>& engineToken() const { return _engineToken; }

 private:
  std::shared_ptr<PdfPageRenderCancellationToken> _engineToken;
  bool _cancelled = false;
};
