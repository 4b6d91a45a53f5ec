/*
 * Moves, resizes or rotates a stored draw object and repaints its document. A run saves the whole
 * stored record and applies the new placement; undo builds a placement from that record and
 * applies it the same way.
 */
#include "pages/command/command_update_draw_object_transform.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateDrawObjectTransform::excuteAsync() {
  const auto objects = registeredController<DrawObjectController>();
  if (!objects) co_return false;
  oldDrawObject = objects->getDrawInfo(filePathName, id);
  if (!oldDrawObject) co_return false;
  co_return co_await _placeAsync(placement);
}

QCoro::Task<bool> CommandUpdateDrawObjectTransform::undoAsync() {
  // Empty until a run has found the object, so undo without one writes nothing.
  if (!oldDrawObject) co_return false;
  const TextOrPictureInfo& old = *oldDrawObject;
  // Just the placement is taken from the saved record; its other fields are not sent back.
  co_return co_await _placeAsync({.positionType = old.positionType,
                                  .offsetX = old.offsetX,
                                  .offsetY = old.offsetY,
                                  .pageNumber = old.pageNumber,
                                  .width = old.width,
                                  .height = old.height,
                                  .radian = old.radian});
}

QCoro::Task<bool> CommandUpdateDrawObjectTransform::_placeAsync(Placement target) const {
  const auto objects = registeredController<DrawObjectController>();
  // The store's argument order differs from that of Placement: height comes before the offsets and
  // width comes last.
  if (!objects ||
      !co_await objects->updateTransformAsync(id, filePathName, target.pageNumber, target.positionType, target.height,
                                              target.offsetX, target.offsetY, target.radian, target.width)) {
    co_return false;
  }
  repaintScope(filePathName);
  co_return true;
}
