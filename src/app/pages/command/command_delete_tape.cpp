/*
 * Keeps the tapes each run removed, so undo adds back those; a run that removed none reports
 * false.
 */
#include "pages/command/command_delete_tape.h"

#include "pages/command/canvas_content_steps.h"

QCoro::Task<bool> CommandDeleteTape::excuteAsync() {
  deletedTapes = co_await canvas_content_steps::deleteTapesAsync(tapeKeys);
  co_return !deletedTapes.empty();
}

QCoro::Task<bool> CommandDeleteTape::undoAsync() { return canvas_content_steps::addTapesAsync(deletedTapes); }
