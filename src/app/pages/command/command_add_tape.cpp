/*
 * Adds a batch of tapes and removes it by key.
 */
#include "pages/command/command_add_tape.h"

#include "pages/command/canvas_content_steps.h"
#include "pages/command/tape_keys.h"

QCoro::Task<bool> CommandAddTape::excuteAsync() { return canvas_content_steps::addTapesAsync(tapes); }

QCoro::Task<bool> CommandAddTape::undoAsync() {
  const std::vector<Tape> removed = co_await canvas_content_steps::deleteTapesAsync(tapeKeysOf(tapes));
  // With two of three tapes removed, those two are added again and the undo fails.
  if (removed.size() == tapes.size()) co_return true;
  if (!removed.empty()) co_await canvas_content_steps::addTapesAsync(removed);
  co_return false;
}
