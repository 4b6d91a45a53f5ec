#include "pages/command/command_update_draw_path.h"

#include "controllers/draw_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/registered_controller.h"
#include "toolkit/async/outcome.h"

#include <unordered_map>

QCoro::Task<bool> CommandUpdateDrawPath::excuteAsync() {
  if (newSnapshot) co_return co_await _applySnapshotAsync(newSnapshot);
  if (newPaths.empty()) co_return false;
  const auto outcome = co_await tk::awaitOutcome(_firstRunAsync());
  if (outcome && outcome.value()) {
    newPaths.clear();
    co_return true;
  }
  co_await cleanupAsync();
  outcome.rethrowIfFailed();
  co_return false;
}

QCoro::Task<bool> CommandUpdateDrawPath::_firstRunAsync() {
  std::optional<DrawPathList> stored = co_await _storedVersionsAsync();
  if (!stored) co_return false;
  co_await _takeSnapshotsAsync(std::move(*stored));
  co_return co_await _applyAsync(newPaths);
}

QCoro::Task<std::optional<DrawPathList>> CommandUpdateDrawPath::_storedVersionsAsync() const {
  const auto strokes = registeredController<DrawController>();
  if (!strokes) co_return std::nullopt;
  std::unordered_map<QString, std::unordered_map<QString, std::shared_ptr<DrawPath>>> storedByDocument;
  for (const auto& stroke : newPaths) {
    if (storedByDocument.contains(stroke->filePathName)) continue;
    auto& byId = storedByDocument[stroke->filePathName];
    for (auto& storedStroke : co_await strokes->getDocumentDrawPathAsync(stroke->filePathName)) {
      byId.emplace(storedStroke->id, storedStroke);
    }
  }
  DrawPathList stored;
  stored.reserve(newPaths.size());
  for (const auto& stroke : newPaths) {
    const auto& byId = storedByDocument[stroke->filePathName];
    const auto found = byId.find(stroke->id);
    if (found == byId.end()) co_return std::nullopt;
    stored.push_back(found->second);
  }
  co_return stored;
}

QCoro::Task<void> CommandUpdateDrawPath::_takeSnapshotsAsync(DrawPathList stored) {
  // Both written at once (a task starts when made); one that succeeded
  // beside a failed one is still kept here, so that the cleanup finds it.
  auto oldWrite = DrawPathHistorySnapshot::createAsync(std::move(stored));
  auto newWrite = DrawPathHistorySnapshot::createAsync(newPaths);
  const auto oldOutcome = co_await tk::awaitOutcome(std::move(oldWrite));
  const auto newOutcome = co_await tk::awaitOutcome(std::move(newWrite));
  if (oldOutcome) oldSnapshot = oldOutcome.value();
  if (newOutcome) newSnapshot = newOutcome.value();
  oldOutcome.rethrowIfFailed();
  newOutcome.rethrowIfFailed();
}

QCoro::Task<bool> CommandUpdateDrawPath::undoAsync() { return _applySnapshotAsync(oldSnapshot); }

QCoro::Task<void> CommandUpdateDrawPath::cleanupAsync() {
  const auto oldToDispose = std::exchange(oldSnapshot, std::nullopt);
  const auto newToDispose = std::exchange(newSnapshot, std::nullopt);
  newPaths.clear();
  if (oldToDispose) co_await oldToDispose->disposeAsync();
  if (newToDispose) co_await newToDispose->disposeAsync();
}

QCoro::Task<bool> CommandUpdateDrawPath::_applySnapshotAsync(std::optional<DrawPathHistorySnapshot> snapshot) {
  if (!snapshot) co_return false;
  co_return co_await _applyAsync(co_await snapshot->readAsync());
}

QCoro::Task<bool> CommandUpdateDrawPath::_applyAsync(DrawPathList strokes) {
  if (strokes.empty()) co_return false;
  const auto store = registeredController<DrawController>();
  if (!store) co_return false;
  const QString filePathName = strokes.front()->filePathName;
  if (!co_await store->updatePathAsync(filePathName, std::move(strokes))) co_return false;
  repaintScope(filePathName);
  co_return true;
}
