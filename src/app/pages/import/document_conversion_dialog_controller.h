#pragma once

#include "services/import/document_conversion_progress.h"

#include <QPointer>

#include <functional>

class DocumentConversionDialog;

// One conversion's progress dialog: shown at construction, closed once by
// close() or, whatever way the conversion ends, when the controller goes.
class DocumentConversionDialogController : public DocumentConversionProgress {
 public:
  explicit DocumentConversionDialogController(std::function<void()> cancel);
  ~DocumentConversionDialogController() override;
  DocumentConversionDialogController(const DocumentConversionDialogController&) = delete;
  DocumentConversionDialogController& operator=(const DocumentConversionDialogController&) = delete;

  void update(const DocumentImportProgress& progress) override;
  bool wasCancelled() const override;
  void close() override;

 private:
  static const bool _installed;
  QPointer<DocumentConversionDialog> _dialog;
};
