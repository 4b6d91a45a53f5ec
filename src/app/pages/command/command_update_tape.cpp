/*
 * Writes new values of a batch of tapes to the store and repaints the documents they lie on. The
 * run first copies the stored tapes into oldTapes, and undo sends that copy through the same write
 * path.
 */
#include "pages/command/command_update_tape.h"

#include "controllers/tape_controller.h"
#include "pages/command/card_canvas_repaint.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"
#include "pages/command/tape_keys.h"

#include <QSet>

QCoro::Task<bool> CommandUpdateTape::excuteAsync() {
  if (newTapes.empty()) co_return false;
  const auto store = registeredController<TapeController>();
  if (!store) co_return false;
  oldTapes.clear();
  for (const Tape& tape : newTapes) {
    const auto stored = store->getTape(tape.filePathName, tape.id);
    // One tape missing from the store ends the run before the first write.
    if (!stored) co_return false;
    oldTapes.push_back(stored->copyWith());
  }
  co_return co_await _writeAsync(newTapes);
}

QCoro::Task<bool> CommandUpdateTape::undoAsync() {
  if (oldTapes.empty()) co_return false;
  co_return co_await _writeAsync(oldTapes);
}

QCoro::Task<bool> CommandUpdateTape::_writeAsync(std::vector<Tape> tapes) {
  const auto store = registeredController<TapeController>();
  if (!store || !co_await store->updateTapesAsync(tapes)) co_return false;
  const std::vector<QString> documents = tapeDocumentsOf(tapes);
  QSet<QString> repainted;
  for (const QString& document : documents) {
    // A document with several changed tapes has its viewers refreshed once, even if the list were
    // to name it again.
    if (repainted.contains(document)) continue;
    repainted.insert(document);
    refreshViewersOf(document);
  }
  refreshMindMapCardCanvasesIfNeeded(documents);
  co_return true;
}
