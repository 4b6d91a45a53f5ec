/*
 * Stores a document's top and bottom expansion with its page margins and lays its viewers out
 * again. Run and undo differ only in the values they hand to _applyAsync.
 */
#include "pages/command/command_update_vertical_margins.h"

#include "controllers/document_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/listed_study_document.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateVerticalMargins::excuteAsync() {
  const auto document = listedStudyDocument(filePathName);
  if (!document) co_return false;
  // Read anew on each run, so a redo takes its undo values from the document as it stands then.
  oldKuotuTop = document->kuotuTop;
  oldKuotuBottom = document->kuotuBottom;
  oldPageMargins = document->pageMargins;
  co_return co_await _applyAsync(kuotuTop, kuotuBottom, pageMargins);
}

QCoro::Task<bool> CommandUpdateVerticalMargins::undoAsync() {
  return _applyAsync(oldKuotuTop, oldKuotuBottom, oldPageMargins);
}

QCoro::Task<bool> CommandUpdateVerticalMargins::_applyAsync(qint64 top, qint64 bottom,
                                                            DocumentPageMargins margins) const {
  const auto documents = registeredController<DocumentController>();
  if (!documents ||
      !co_await documents->updateDocumentVerticalMarginsAsync(filePathName, bottom, std::move(margins), top)) {
    co_return false;
  }
  // Reached only after the store took the margins, since page images and layout both depend on
  // them.
  refreshViewersOf(filePathName, ViewerRefresh::releaseImagesThenRelayout);
  co_return true;
}
