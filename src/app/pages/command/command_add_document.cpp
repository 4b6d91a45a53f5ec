/*
 * Adds a document, then prepares its layers and canvas configuration. The snapshot links the
 * directions: undo deletes through it, and a later run restores from it.
 */
#include "pages/command/command_add_document.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "base/registered_controller.h"
#include "toolkit/async/error_router.h"

#include <QDebug>

#include <algorithm>

namespace {

// Study set and path together identify a document, so the same path in two sets counts as two
// documents.
bool listsDocument(const DocumentController& documents, const StudyDocument& document) {
  const auto& listed = documents.documents();
  return std::any_of(listed.begin(), listed.end(), [&](const StudyDocument& known) {
    return known.studysetId == document.studysetId && known.filePathName == document.filePathName;
  });
}

}  // namespace

QCoro::Task<bool> CommandAddDocument::excuteAsync() {
  if (snapshot.isTaken()) co_return co_await snapshot.restoreAsync();
  const auto documents = registeredController<DocumentController>();
  if (!documents) co_return false;
  // Checked before the add, because afterwards an old entry can't be told from a new one. The
  // second check is what shows that the add worked.
  const bool existed = listsDocument(*documents, document);
  co_await documents->addDocumentAsync(document);
  if (existed || !listsDocument(*documents, document)) co_return false;
  co_return co_await _prepareNewDocumentAsync();
}

QCoro::Task<bool> CommandAddDocument::_prepareNewDocumentAsync() {
  if (const auto layers = registeredController<DocumentLayerController>()) {
    co_await layers->ensureLayersLoadedAsync(document.filePathName);
  }
  const auto canvases = registeredController<InfiniteCanvasController>();
  if (document.type != DocumentType::infiniteCanvas || !canvases) co_return true;
  try {
    co_await canvases->ensureConfigAsync(document.filePathName);
    co_return true;
  } catch (...) {
    qWarning().noquote() << "创建画布配置失败: " + tk::ErrorRouter::describe(std::current_exception());
  }
  // C++ forbids co_await inside a catch handler, so the removal waits until here. Only the failure
  // path arrives, as success has already returned from the try block.
  co_await snapshot.deleteAsync(document);
  co_return false;
}

QCoro::Task<bool> CommandAddDocument::undoAsync() { return snapshot.deleteAsync(document); }

QCoro::Task<void> CommandAddDocument::cleanupAsync() { return snapshot.cleanupAsync(); }
