/*
 * Deletes the record of one layer through the layer controller and inserts the held copy again on
 * undo. Both directions look the controller up anew and fail without it.
 */
#include "pages/command/command_delete_document_layer.h"

#include "controllers/document_layer_controller.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandDeleteDocumentLayer::excuteAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers) co_return false;
  const auto current = layers->getCurrentLayer(filePathName);
  _wasActive = current && current->id == layer.id;
  co_return co_await layers->deleteLayerSnapshotAsync(filePathName, layer.id);
}

QCoro::Task<bool> CommandDeleteDocumentLayer::undoAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  // A failed insert ends undo here, before the current layer is touched.
  if (!layers || !co_await layers->insertLayerSnapshotAsync(filePathName, layer)) co_return false;
  if (_wasActive) co_await layers->setCurrentLayerAsync(filePathName, layer.id);
  co_return true;
}
