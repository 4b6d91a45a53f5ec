/*
 * Sets or clears the locked flag of a stored picture and repaints its document. A run saves the
 * stored flag first, and both directions go through one method that checks the object again before
 * writing.
 */
#include "pages/command/command_update_draw_object_locked.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateDrawObjectLocked::excuteAsync() {
  const auto objects = registeredController<DrawObjectController>();
  const auto stored = objects ? objects->getDrawInfo(filePathName, id) : std::nullopt;
  if (!stored) co_return false;
  oldIsLocked = stored->isLocked;
  co_return co_await _applyAsync(isLocked);
}

QCoro::Task<bool> CommandUpdateDrawObjectLocked::undoAsync() { return _applyAsync(oldIsLocked); }

QCoro::Task<bool> CommandUpdateDrawObjectLocked::_applyAsync(bool locked) const {
  const auto objects = registeredController<DrawObjectController>();
  const auto stored = objects ? objects->getDrawInfo(filePathName, id) : std::nullopt;
  // The type check sits in the shared step, so undo refuses anything but a picture too.
  if (!stored || stored->type != EDrawType::picture) co_return false;
  if (!co_await objects->updateLockedAsync(id, filePathName, locked)) co_return false;
  repaintScope(filePathName);
  co_return true;
}
