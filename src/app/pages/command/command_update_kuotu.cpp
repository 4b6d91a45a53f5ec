/*
 * Changes the left and right expansion of a listed document and refreshes its viewers. A run saves
 * the pair found in the document list, and undo writes that pair through the same method.
 */
#include "pages/command/command_update_kuotu.h"

#include "controllers/document_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/listed_study_document.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateKuotu::excuteAsync() {
  const auto document = listedStudyDocument(filePathName);
  if (!document) co_return false;
  oldKuotuLeft = document->kuotuLeft;
  oldKuotuRight = document->kuotuRight;
  co_return co_await _applyAsync(kuotuLeft, kuotuRight);
}

QCoro::Task<bool> CommandUpdateKuotu::undoAsync() { return _applyAsync(oldKuotuLeft, oldKuotuRight); }

QCoro::Task<bool> CommandUpdateKuotu::_applyAsync(qint64 left, qint64 right) const {
  const auto documents = registeredController<DocumentController>();
  if (!documents || !co_await documents->updateDocumentKuotuAsync(filePathName, left, right)) co_return false;
  // Asks for images to be released before the invalidation, unlike the default refresh.
  refreshViewersOf(filePathName, ViewerRefresh::releaseImagesThenInvalidate);
  co_return true;
}
