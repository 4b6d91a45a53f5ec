/*
 * Empties one layer by removing its strokes, then its tapes, then its objects, and keeps what went
 * in three lists. Undo reads the same lists in the opposite order, and a run that fails part way
 * calls undo itself. The lists therefore have to hold just what is gone at that moment, which is
 * why they are cleared before the first removal.
 */
#include "pages/command/command_clear_document_layer.h"

#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "pages/command/canvas_content_steps.h"
#include "pages/command/registered_controller.h"
#include "pages/command/tape_keys.h"

QCoro::Task<bool> CommandClearDocumentLayer::excuteAsync() {
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers) co_return false;
  if (const auto strokes = registeredController<DrawController>()) co_await strokes->ensureLoadedAsync(filePathName);
  const DocumentLayerObjects content = layers->getLayerObjects(filePathName, layerId);
  removedStrokes.clear();
  removedTapes.clear();
  removedObjects.clear();
  QStringList strokeIds;
  for (const DrawPath& stroke : content.strokes) strokeIds << stroke.id;
  if (!strokeIds.isEmpty()) {
    removedStrokes = co_await canvas_content_steps::deleteStrokesAsync(filePathName, strokeIds);
    // Nothing has been removed yet at this point, so there is nothing to put back. An empty result
    // counts as failure only because strokes were asked for; a layer without strokes skips the
    // step.
    if (removedStrokes.empty()) co_return false;
  }
  if (!content.tapes.empty()) {
    removedTapes = co_await canvas_content_steps::deleteTapesAsync(tapeKeysOf(content.tapes));
    if (removedTapes.empty()) {
      co_await undoAsync();
      co_return false;
    }
  }
  const auto objects = registeredController<DrawObjectController>();
  for (const TextOrPictureInfo& object : content.objects) {
    // A missing object controller fails the run only when the layer holds an object, since the
    // loop body does not run otherwise.
    if (!objects || !co_await objects->deleteDrawInfoAsync(filePathName, object.id)) {
      co_await undoAsync();
      co_return false;
    }
    // Recorded after its delete succeeded: if the third of three objects fails, undo adds back
    // two.
    removedObjects.push_back(object);
  }
  co_return true;
}

QCoro::Task<bool> CommandClearDocumentLayer::undoAsync() {
  bool restored = true;
  if (const auto objects = registeredController<DrawObjectController>()) {
    // The call stands left of && so that later objects are still tried after one has failed, while
    // the result stays false.
    for (const TextOrPictureInfo& object : removedObjects) restored = co_await objects->addDrawInfoAsync(object) && restored;
  }
  if (!removedTapes.empty()) restored = co_await canvas_content_steps::addTapesAsync(removedTapes) && restored;
  if (!removedStrokes.empty()) {
    restored = co_await canvas_content_steps::addStrokesAsync(filePathName, removedStrokes) && restored;
  }
  co_return restored;
}
