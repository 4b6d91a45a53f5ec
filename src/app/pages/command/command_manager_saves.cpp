// The save coordination of CommandManager: selection savers and pending
// saves, which run beside the serial chain.
#include "pages/command/command_manager.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QDebug>

#include <algorithm>

namespace {

using Savers = std::vector<std::pair<CommandManager::SelectionSaverKey, CommandManager::SelectionSaver>>;

// The list type is a template parameter so that a const list yields a const iterator and a mutable
// one an iterator fit for changing or erasing.
template <typename List>
auto findKey(List& savers, CommandManager::SelectionSaverKey key) {
  return std::find_if(savers.begin(), savers.end(), [key](const auto& entry) { return entry.first == key; });
}

// Keeps one saver per key. A known key is overwritten in place and so holds its position in the
// flush order.
void storeSaver(Savers& savers, CommandManager::SelectionSaverKey key, CommandManager::SelectionSaver saver) {
  if (auto found = findKey(savers, key); found != savers.end()) {
    found->second = std::move(saver);
  } else {
    savers.emplace_back(key, std::move(saver));
  }
}

// A saver that raises at its call, before it gives a task, fails like one
// whose task raises.
QCoro::Task<bool> callSaver(CommandManager::SelectionSaver saver) { co_return co_await saver(); }

// The parameter lives in this coroutine's frame, which keeps the function and its captures alive
// until its task is done.
QCoro::Task<void> callPendingSave(std::function<QCoro::Task<void>()> task) { co_await task(); }

}  // namespace

void CommandManager::registerSelectionSaver(SelectionSaverKey key, SelectionSaver saver) {
  storeSaver(_selectionSavers, key, std::move(saver));
}

std::optional<CommandManager::SelectionSaver> CommandManager::unregisterSelectionSaver(SelectionSaverKey key) {
  const auto found = findKey(_selectionSavers, key);
  if (found == _selectionSavers.end()) return std::nullopt;
  // The saver is moved out before the erase, which destroys the entry.
  SelectionSaver saver = std::move(found->second);
  _selectionSavers.erase(found);
  return saver;
}

QCoro::Task<bool> CommandManager::saveSelectionAsync(SelectionSaverKey key, SelectionSaver saver) {
  auto self = shared_from_this();
  // A second save of a key joins the one in flight, and its own saver is dropped. The task is
  // copied first, since the map entry is erased while this call waits.
  if (const auto inFlight = _selectionSavesInFlight.find(key); inFlight != _selectionSavesInFlight.end()) {
    const tk::SharedTask<bool> running = inFlight->second.second;
    co_return co_await running;
  }
  // The saver is noted as failed before it runs and removed only on success, so a failure always
  // leaves something to retry.
  storeSaver(_failedSelectionSaves, key, saver);
  const quint64 serial = ++_nextSelectionSave;
  tk::SharedTask<bool> save(_runSelectionSaveAsync(key, std::move(saver), serial));
  // The save may finish before control returns here. Its own clean-up would then already be over,
  // and an entry added now would stay for good.
  if (!save.isFinished()) _selectionSavesInFlight.insert_or_assign(key, std::pair(serial, save));
  co_return co_await save;
}

QCoro::Task<bool> CommandManager::_runSelectionSaveAsync(SelectionSaverKey key, SelectionSaver saver, quint64 serial) {
  auto self = shared_from_this();
  const auto outcome = co_await tk::awaitOutcome(callSaver(std::move(saver)));
  // The serial makes sure that a save removes its own entry and not that of a later save under the
  // same key.
  if (const auto inFlight = _selectionSavesInFlight.find(key);
      inFlight != _selectionSavesInFlight.end() && inFlight->second.first == serial) {
    _selectionSavesInFlight.erase(inFlight);
  }
  if (!outcome) {
    qDebug().noquote() << QStringLiteral("保存选区失败，已保留最终快照供重试：") + StackTrace::message(outcome.error());
    qDebug().noquote() << StackTrace::current();
    co_return false;
  }
  if (!outcome.value()) co_return false;
  if (const auto failed = findKey(_failedSelectionSaves, key); failed != _failedSelectionSaves.end()) {
    _failedSelectionSaves.erase(failed);
  }
  co_return true;
}

void CommandManager::discardFailedSelectionSave(SelectionSaverKey key) {
  // While a save runs, its result decides what becomes of the entry.
  if (_selectionSavesInFlight.contains(key)) return;
  if (const auto failed = findKey(_failedSelectionSaves, key); failed != _failedSelectionSaves.end()) {
    _failedSelectionSaves.erase(failed);
  }
}

QCoro::Task<bool> CommandManager::flushSelectionsAsync() {
  auto self = shared_from_this();
  bool allSaved = true;
  // Iterates over a copy, because savers can be registered or removed during the waits.
  const Savers registered = _selectionSavers;
  for (const auto& [key, saver] : registered) {
    const auto outcome = co_await tk::awaitOutcome(callSaver(saver));
    allSaved = outcome.succeeded() && outcome.value() && allSaved;
  }
  // A failed save of a key whose saver ran just now failed again; it is not
  // tried a second time.
  const Savers failed = _failedSelectionSaves;
  for (const auto& entry : failed) {
    if (findKey(registered, entry.first) != registered.end()) {
      allSaved = false;
    } else {
      // The await stands left of the &&, so this save runs even if an earlier one failed.
      allSaved = co_await saveSelectionAsync(entry.first, entry.second) && allSaved;
    }
  }
  co_return allSaved;
}

tk::SharedTask<void> CommandManager::runPendingSaveAsync(std::function<QCoro::Task<void>()> task) {
  const quint64 serial = ++_nextPendingSave;
  // The lambda captures nothing and takes all it needs as parameters: those are kept in the
  // coroutine frame, while captures would vanish with the closure. The weak pointer lets the
  // manager go while a save is still running.
  auto tracked = [](std::weak_ptr<CommandManager> manager, std::function<QCoro::Task<void>()> task,
                    quint64 serial) -> QCoro::Task<void> {
    const auto outcome = co_await tk::awaitOutcome(callPendingSave(std::move(task)));
    // The error is logged and goes no further, so waiting on the returned task doesn't raise it.
    if (!outcome) {
      qDebug().noquote() << QStringLiteral("摘录准备或保存失败: ") + StackTrace::message(outcome.error()) + u'\n' +
                                StackTrace::current();
    }
    if (const auto self = manager.lock()) self->_pendingSaves.erase(serial);
  };
  tk::SharedTask<void> save(tracked(weak_from_this(), std::move(task), serial));
  if (!save.isFinished()) _pendingSaves.emplace(serial, save);
  return save;
}

QCoro::Task<void> CommandManager::waitForPendingCommandsAsync() {
  auto self = shared_from_this();
  while (true) {
    const quint64 noted = _chainActionsQueued;
    // An empty action at the end of the chain completes once the actions queued before it are
    // through.
    co_await _serial.run([]() -> QCoro::Task<void> { co_return; });
    // The tasks are copied out, as finished saves erase themselves from the map during the waits.
    std::vector<tk::SharedTask<void>> saves;
    for (const auto& [serial, save] : _pendingSaves) saves.push_back(save);
    for (const auto& save : saves) co_await save;
    // Saves may queue commands and commands may start saves. The wait ends only after a round in
    // which the counter stood still and no save is left; if it went from 5 to 6, another round
    // follows.
    if (noted == _chainActionsQueued && _pendingSaves.empty()) co_return;
  }
}
