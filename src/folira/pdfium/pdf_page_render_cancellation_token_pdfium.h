#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"

#include <atomic>
#include <memory>

// The flag of a running render is shared with its worker job, which reads it
// between render steps; sharing ownership means a late cancel() can never
// write to released memory.
class PdfPageRenderCancellationTokenPdfium final : public PdfPageRenderCancellationToken {
 public:
  using Flag = std::shared_ptr<std::atomic_bool>;

  void cancel() override;
  // Binds the token to a render's flag, setting it at once when the token
  // was already cancelled.
  void attach(Flag flag);
  void detach() { _cancelFlag.reset(); }
  bool isCanceled() const { return _isCanceled; }

 private:
  Flag _cancelFlag;
  bool _isCanceled = false;
};
