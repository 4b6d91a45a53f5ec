#pragma once

#include <memory>

class PdfPageRenderCancellationToken;

// Stops one export: the export tests it between its steps, and cancelling
// also stops the page render it is waiting for, so that a long render does
// not hold the cancel up. Once cancelled it stays cancelled. UI thread only.
class PdfExportCancellationToken {
 public:
  bool isCancelled() const { return _isCancelled; }
  void cancel();
  // Raises PdfExportCancelledException once cancelled.
  void throwIfCancelled() const;
  // A render attached after the cancel is cancelled at once.
  void attachPageRenderToken(std::shared_ptr<PdfPageRenderCancellationToken> token);
  // Forgets the attached render only when it is this one.
  void detachPageRenderToken(const std::shared_ptr<PdfPageRenderCancellationToken>& token);

 private:
  bool _isCancelled = false;
  std::shared_ptr<PdfPageRenderCancellationToken> _pageRenderToken;
};
