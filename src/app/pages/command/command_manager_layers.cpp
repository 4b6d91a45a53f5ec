/*
 * Records the clearing and deletion of document layers as command groups, and runs a merge of one
 * layer into the one below. Clearing first asks the layer controller for the layer's content and
 * records nothing if there is none. The merge takes its turn on the same serial chain but records
 * no command: once it succeeds, it wipes the history.
 */
#include "controllers/document_layer_controller.h"
#include "pages/command/command_clear_document_layer.h"
#include "pages/command/command_delete_document_layer.h"
#include "pages/command/command_manager.h"
#include "pages/command/registered_controller.h"

QCoro::Task<bool> CommandManager::commandClearLayerAsync(QString filePathName, QString layerId) {
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers) co_return false;
  const DocumentLayerObjects content = layers->getLayerObjects(filePathName, layerId);
  // An empty layer leaves nothing to undo.
  if (content.strokes.empty() && content.tapes.empty() && content.objects.empty()) co_return false;
  co_return co_await _recordAsync([filePathName, layerId] {
    return CommandGroup{std::make_shared<CommandClearDocumentLayer>(filePathName, layerId)};
  });
}

QCoro::Task<bool> CommandManager::commandDeleteLayerAsync(QString filePathName, DocumentLayer layer) {
  return _recordAsync([filePathName, layer] {
    // The content is cleared by a command of its own, placed ahead of the one that deletes the
    // layer.
    return CommandGroup{std::make_shared<CommandClearDocumentLayer>(filePathName, layer.id),
                        std::make_shared<CommandDeleteDocumentLayer>(filePathName, layer)};
  });
}

QCoro::Task<bool> CommandManager::commandMergeLayerDownAsync(QString filePathName, QString layerId) {
  return _serializeAsync([self = shared_from_this(), filePathName, layerId]() -> QCoro::Task<bool> {
    const auto layers = registeredController<DocumentLayerController>();
    // A missing controller or a merge that reports false leaves the history as it is.
    if (!layers || !co_await layers->mergeLayerDownAsync(filePathName, layerId)) co_return false;
    // The merge cannot be undone, and older steps may restore content onto
    // the layer that is gone: the whole history goes.
    co_await self->_clearHistoryAsync();
    co_return true;
  });
}
