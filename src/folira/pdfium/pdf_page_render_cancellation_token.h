#pragma once

// Cancels one render (or the renders one caller wants to cancel together).
// A cancelled token stays cancelled.
class PdfPageRenderCancellationToken {
 public:
  virtual ~PdfPageRenderCancellationToken() = default;

  virtual void cancel() = 0;
};
