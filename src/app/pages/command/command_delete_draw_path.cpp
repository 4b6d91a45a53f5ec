/*
 * Deletes strokes by id and keeps the removed ones, which undo adds again. A run that removes
 * nothing reports failure.
 */
#include "pages/command/command_delete_draw_path.h"

#include "pages/command/canvas_content_steps.h"

QCoro::Task<bool> CommandDeleteDrawPath::excuteAsync() {
  pathsHasDeleted = co_await canvas_content_steps::deleteStrokesAsync(filePathName, pathIds);
  co_return !pathsHasDeleted.empty();
}

QCoro::Task<bool> CommandDeleteDrawPath::undoAsync() {
  return canvas_content_steps::addStrokesAsync(filePathName, pathsHasDeleted);
}
