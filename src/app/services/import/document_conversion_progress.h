#pragma once

#include "services/import/document_import_progress.h"

#include <functional>
#include <memory>

// What a conversion shows of its progress while it runs, and whether the
// user cancelled it there. Shown at creation, closed once by close() or,
// whatever way the conversion ends, when it goes. The progress dialog
// installs itself as what is shown as the library loads.
class DocumentConversionProgress {
 public:
  using Shower = std::function<std::unique_ptr<DocumentConversionProgress>(std::function<void()> cancel)>;

  virtual ~DocumentConversionProgress() = default;

  static std::unique_ptr<DocumentConversionProgress> show(std::function<void()> cancel);
  static void setShower(Shower shower);

  virtual void update(const DocumentImportProgress& progress) = 0;
  virtual bool wasCancelled() const = 0;
  virtual void close() = 0;
};
