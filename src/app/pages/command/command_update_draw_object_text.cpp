/*
 * Replaces the characters and box size of a stored text box and repaints its document. A run
 * accepts only an existing object of the text type and saves its three old values together, which
 * undo writes back through the same method.
 */
#include "pages/command/command_update_draw_object_text.h"

#include "controllers/draw_object_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

QCoro::Task<bool> CommandUpdateDrawObjectText::excuteAsync() {
  const auto objects = registeredController<DrawObjectController>();
  if (!objects) co_return false;
  const auto stored = objects->getDrawInfo(filePathName, id);
  if (!stored || stored->type != EDrawType::text) co_return false;
  oldChars = stored->eachChars;
  oldWidth = stored->width;
  oldHeight = stored->height;
  co_return co_await _writeAsync(chars, width, height);
}

QCoro::Task<bool> CommandUpdateDrawObjectText::undoAsync() { return _writeAsync(oldChars, oldWidth, oldHeight); }

QCoro::Task<bool> CommandUpdateDrawObjectText::_writeAsync(StyledCharacterList text, double boxWidth,
                                                           double boxHeight) const {
  const auto objects = registeredController<DrawObjectController>();
  // The store takes the height before the width, the reverse of this method's parameters. Both are
  // doubles, so a mix-up would still compile.
  if (!objects || !co_await objects->updateTextAsync(std::move(text), filePathName, id, boxHeight, boxWidth)) {
    co_return false;
  }
  repaintScope(filePathName);
  co_return true;
}
