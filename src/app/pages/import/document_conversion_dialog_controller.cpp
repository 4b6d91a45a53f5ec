/*
 * Puts a dialog behind the DocumentConversionProgress interface: a factory registered during
 * static initialisation makes one controller per conversion, which opens its dialog, forwards
 * progress and closes it.
 */
#include "pages/import/document_conversion_dialog_controller.h"

#include "pages/import/document_conversion_dialog.h"
#include "utils/app_engine.h"

namespace {

QWidget* dialogParent() { return AppEngine::isAttached() ? AppEngine::instance().view() : nullptr; }

std::unique_ptr<DocumentConversionProgress> dialogFor(std::function<void()> cancel) {
  return std::make_unique<DocumentConversionDialogController>(std::move(cancel));
}

}  // namespace

// The comma expression exists for its side effect, registering the factory; the stored value is
// simply true.
const bool DocumentConversionDialogController::_installed = (DocumentConversionProgress::setShower(&dialogFor), true);

DocumentConversionDialogController::DocumentConversionDialogController(std::function<void()> cancel)
    : _dialog(new DocumentConversionDialog(dialogParent(), std::move(cancel))) {
  _dialog->open();
}

DocumentConversionDialogController::~DocumentConversionDialogController() { close(); }

void DocumentConversionDialogController::update(const DocumentImportProgress& progress) {
  if (_dialog) _dialog->showProgress(progress);
}

// Answers false once close() has dropped the dialog, so ask before closing.
bool DocumentConversionDialogController::wasCancelled() const { return _dialog && _dialog->wasCancelled(); }

void DocumentConversionDialogController::close() {
  if (!_dialog) return;
  QPointer<DocumentConversionDialog> dialog = _dialog;
  // Cleared first, so a second close(), such as the destructor's, does nothing. The local QPointer
  // turns null if done() leads to the dialog's deletion.
  _dialog = nullptr;
  dialog->done(QDialog::Accepted);
  if (dialog) dialog->deleteLater();
}
