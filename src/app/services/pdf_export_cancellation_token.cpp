/*
 * Ties one cancel flag to at most one attached page render, so the render is cancelled whether the
 * cancel or the attach comes first.
 */
#include "services/pdf_export_cancellation_token.h"

#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "services/pdf_export_cancelled_exception.h"

void PdfExportCancellationToken::cancel() {
  if (_isCancelled) return;
  // Set before the render is told, so code run by that call already sees the cancel.
  _isCancelled = true;
  if (_pageRenderToken) _pageRenderToken->cancel();
}

void PdfExportCancellationToken::throwIfCancelled() const {
  if (_isCancelled) throw PdfExportCancelledException();
}

void PdfExportCancellationToken::attachPageRenderToken(std::shared_ptr<PdfPageRenderCancellationToken> token) {
  _pageRenderToken = std::move(token);
  if (_isCancelled && _pageRenderToken) _pageRenderToken->cancel();
}

// A late detach for an earlier render leaves its successor attached.
void PdfExportCancellationToken::detachPageRenderToken(const std::shared_ptr<PdfPageRenderCancellationToken>& token) {
  if (_pageRenderToken == token) _pageRenderToken.reset();
}
