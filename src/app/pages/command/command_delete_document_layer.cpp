#include "pages/command/command_delete_document_layer.h"

#include "controllers/document_layer_controller.h"
#include "pages/command/registered_controller.h"

QCoro::Task<bool> CommandDeleteDocumentLayer::excuteAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers) co_return false;
  wasCurrent = layers->isCurrentLayer(filePathName, layer.id);
  co_return co_await layers->deleteLayerSnapshotAsync(filePathName, layer.id);
}

QCoro::Task<bool> CommandDeleteDocumentLayer::undoAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers || !co_await layers->insertLayerSnapshotAsync(filePathName, layer)) co_return false;
  if (wasCurrent) co_await layers->setCurrentLayerAsync(filePathName, layer.id);
  co_return true;
}
