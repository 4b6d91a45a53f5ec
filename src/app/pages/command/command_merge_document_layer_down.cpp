/*
 * Hands the merge to the registered layer controller and fails when there is none.
 */
#include "pages/command/command_merge_document_layer_down.h"

#include "controllers/document_layer_controller.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandMergeDocumentLayerDown::excuteAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  co_return layers&& co_await layers->mergeLayerDownAsync(filePathName, layerId);
}
