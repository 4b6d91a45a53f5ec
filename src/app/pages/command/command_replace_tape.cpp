/*
 * Removes the erased tapes, adds the pieces that remain, and repaints the documents involved. The
 * run looks up the stored tapes before it writes anything, and undo passes the same two lists to
 * _swapAsync in exchanged roles.
 */
#include "pages/command/command_replace_tape.h"

#include "controllers/tape_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"
#include "pages/command/tape_keys.h"

QCoro::Task<bool> CommandReplaceTape::excuteAsync() {
  if (deleteTapes.empty() && addTapes.empty()) co_return false;
  removedTapes.clear();
  const auto store = registeredController<TapeController>();
  if (!store) co_return false;
  std::vector<Tape> stored;
  for (const Tape& tape : deleteTapes) {
    const auto found = store->getTape(tape.filePathName, tape.id);
    if (!found) co_return false;
    stored.push_back(found->copyWith());
  }
  if (!co_await _swapAsync(stored, addTapes)) co_return false;
  // Recorded only once the swap is complete, since undo adds exactly these tapes.
  removedTapes = std::move(stored);
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandReplaceTape::undoAsync() {
  if (removedTapes.empty() && addTapes.empty()) co_return false;
  if (!co_await _swapAsync(addTapes, removedTapes)) co_return false;
  _refresh();
  co_return true;
}

QCoro::Task<bool> CommandReplaceTape::_swapAsync(std::vector<Tape> toRemove, std::vector<Tape> toAdd) {
  const auto store = registeredController<TapeController>();
  if (!store) co_return false;
  if (!toRemove.empty()) {
    const std::vector<Tape> removed = co_await store->deleteTapesAsync(tapeKeysOf(toRemove));
    // If 2 of 3 tapes were deleted, those 2 are added again and the swap fails.
    if (removed.size() != toRemove.size()) {
      if (!removed.empty()) co_await store->addTapesAsync(removed);
      co_return false;
    }
  }
  if (toAdd.empty() || co_await store->addTapesAsync(toAdd)) co_return true;
  if (!toRemove.empty()) co_await store->addTapesAsync(toRemove);
  co_return false;
}

void CommandReplaceTape::_refresh() const {
  std::vector<QString> documents{filePathName};
  // Tapes carry their own document key, so the keys of both lists join filePathName.
  for (const auto& tapes : {removedTapes, addTapes}) {
    const std::vector<QString> keys = tapeDocumentsOf(tapes);
    documents.insert(documents.end(), keys.begin(), keys.end());
  }
  repaintScopesWithCanvases(documents);
}
