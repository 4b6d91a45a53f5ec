#pragma once

#include <QCoroTask>

#include <cstddef>
#include <memory>

class PdfDocument;
class PdfDocumentListenable;

// Names a PDF source. Equal references share one loaded document through
// one PdfDocumentListenable. Create references with std::make_shared.
class PdfDocumentRef : public std::enable_shared_from_this<PdfDocumentRef> {
 public:
  virtual ~PdfDocumentRef() = default;

  virtual bool equals(const PdfDocumentRef& other) const = 0;
  virtual size_t hash() const = 0;
  virtual QCoro::Task<std::shared_ptr<PdfDocument>> loadDocument() const = 0;

  // The shared listenable of this source, created on first request.
  std::shared_ptr<PdfDocumentListenable> resolveListenable() const;

  // For the memory diagnostics: listenables in use, their listeners, their
  // useDocument calls in progress, and those holding a document.
  static int debugListenableCount();
  static int debugListenerCount();
  static int debugAdditionalRefCount();
  static int debugLoadedDocumentCount();
};
