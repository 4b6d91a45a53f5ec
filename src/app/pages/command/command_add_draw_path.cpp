/*
 * Adds a batch of strokes and removes it again by id, with the first stroke's filePathName as the
 * scope for both.
 */
#include "pages/command/command_add_draw_path.h"

#include "pages/command/canvas_content_steps.h"

QCoro::Task<bool> CommandAddDrawPath::excuteAsync() {
  if (paths.empty()) co_return false;
  co_return co_await canvas_content_steps::addStrokesAsync(paths.front()->filePathName, paths);
}

QCoro::Task<bool> CommandAddDrawPath::undoAsync() {
  if (paths.empty()) co_return false;
  // A non-empty result counts as success, even if some strokes were already gone.
  co_return !(co_await canvas_content_steps::deleteStrokesAsync(paths.front()->filePathName,
                                                                canvas_content_steps::strokeIdsOf(paths)))
      .empty();
}
