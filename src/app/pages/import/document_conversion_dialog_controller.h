#pragma once

#include "services/import/document_import_progress.h"

#include <QPointer>

#include <functional>

class DocumentConversionDialog;

// One conversion's progress dialog: shown at construction, closed once by
// close() or, whatever way the conversion ends, when the controller goes.
class DocumentConversionDialogController {
 public:
  explicit DocumentConversionDialogController(std::function<void()> cancel);
  ~DocumentConversionDialogController();
  DocumentConversionDialogController(const DocumentConversionDialogController&) = delete;
  DocumentConversionDialogController& operator=(const DocumentConversionDialogController&) = delete;

  void update(const DocumentImportProgress& progress);
  bool wasCancelled() const;
  void close();

 private:
  QPointer<DocumentConversionDialog> _dialog;
};
