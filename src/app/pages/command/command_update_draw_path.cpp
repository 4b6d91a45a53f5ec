/*
 * Writes changed strokes to the store and keeps the versions before and after for undo and redo.
 * The first run reads the stored strokes, writes the new ones and starts saving both versions as
 * snapshots; later runs and undo wait for that work and apply the version they need. Cleanup waits
 * too, then drops the versions and disposes of their snapshots.
 */
#include "pages/command/command_update_draw_path.h"

#include "controllers/draw_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"

#include <QDebug>

#include <unordered_map>

QCoro::Task<bool> CommandUpdateDrawPath::excuteAsync() {
  // Kept versions mark a redo. The first run has emptied newPaths by then, so the strokes come
  // from the after version.
  if (_kept) co_return co_await _applyVersionAsync(co_await _keptVersionsAsync(), &KeptVersions::after);
  if (newPaths.empty()) co_return false;
  co_return co_await _firstRunAsync();
}

QCoro::Task<bool> CommandUpdateDrawPath::_firstRunAsync() {
  std::optional<DrawPathList> stored = co_await _storedVersionsAsync();
  if (!stored || !co_await _applyAsync(newPaths)) co_return false;
  // Reached only after the write succeeded. A failed first run keeps newPaths, so running again
  // starts over as a first run.
  _keepVersions(std::move(*stored), std::exchange(newPaths, {}));
  co_return true;
}

QCoro::Task<std::optional<DrawPathList>> CommandUpdateDrawPath::_storedVersionsAsync() const {
  const auto strokes = registeredController<DrawController>();
  if (!strokes) co_return std::nullopt;
  std::unordered_map<QString, std::unordered_map<QString, std::shared_ptr<DrawPath>>> storedByDocument;
  for (const auto& stroke : newPaths) {
    // A document is read once, however many strokes name it. The entry made below marks it as read
    // even if it yields no strokes.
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

void CommandUpdateDrawPath::_keepVersions(DrawPathList before, DrawPathList after) {
  _kept = std::make_shared<KeptVersions>(
      KeptVersions{.before = {std::nullopt, std::move(before)}, .after = {std::nullopt, std::move(after)}});
  // The task is not awaited here, which lets the run end first. It holds its own share of the
  // versions.
  _keeping.emplace(_writeSnapshotsAsync(_kept));
}

QCoro::Task<void> CommandUpdateDrawPath::_writeSnapshotsAsync(std::shared_ptr<KeptVersions> kept) {
  // Both written at once (a task starts when made).
  auto beforeWrite = DrawPathHistorySnapshot::createAsync(kept->before.strokes);
  auto afterWrite = DrawPathHistorySnapshot::createAsync(kept->after.strokes);
  co_await _adoptSnapshotAsync(kept->before, std::move(beforeWrite));
  co_await _adoptSnapshotAsync(kept->after, std::move(afterWrite));
}

// `version` refers into the kept versions, which the calling coroutine keeps alive while this one
// waits.
QCoro::Task<void> CommandUpdateDrawPath::_adoptSnapshotAsync(KeptVersion& version,
                                                             QCoro::Task<DrawPathHistorySnapshot> write) {
  // A failure arrives as a value, so a failed write of the before version does not stop the after
  // version from being adopted.
  const auto written = co_await tk::awaitOutcome(std::move(write));
  if (!written) {
    qWarning().noquote() << QStringLiteral("笔迹历史写入失败，该版本留在内存中：") +
                                tk::ErrorRouter::describe(written.error());
    co_return;
  }
  version.snapshot = written.value();
  // Cleared only once the snapshot is set, so a version can be read from one of the two.
  version.strokes.clear();
}

QCoro::Task<std::shared_ptr<CommandUpdateDrawPath::KeptVersions>> CommandUpdateDrawPath::_keptVersionsAsync() const {
  // Kept here, so that a cleanup meanwhile cannot take them away mid-wait.
  auto kept = _kept;
  // Without this wait a caller could be using the strokes while the background task clears them.
  if (_keeping) co_await *_keeping;
  co_return kept;
}

QCoro::Task<bool> CommandUpdateDrawPath::undoAsync() {
  co_return co_await _applyVersionAsync(co_await _keptVersionsAsync(), &KeptVersions::before);
}

QCoro::Task<void> CommandUpdateDrawPath::cleanupAsync() {
  newPaths.clear();
  const auto kept = co_await _keptVersionsAsync();
  // Reset before the disposal below, so an undo or redo started meanwhile finds no versions and
  // returns false.
  _kept.reset();
  _keeping.reset();
  if (!kept) co_return;
  for (const KeptVersion* version : {&kept->before, &kept->after}) {
    if (version->snapshot) co_await version->snapshot->disposeAsync();
  }
}

QCoro::Task<bool> CommandUpdateDrawPath::_applyVersionAsync(std::shared_ptr<KeptVersions> kept,
                                                            KeptVersion KeptVersions::*version) {
  if (!kept) co_return false;
  // The reference stays valid across the waits because this coroutine owns a share of `kept`.
  const KeptVersion& chosen = (*kept).*version;
  co_return co_await _applyAsync(chosen.snapshot ? co_await chosen.snapshot->readAsync() : chosen.strokes);
}

QCoro::Task<bool> CommandUpdateDrawPath::_applyAsync(DrawPathList strokes) {
  if (strokes.empty()) co_return false;
  const auto store = registeredController<DrawController>();
  if (!store) co_return false;
  // Copied before the list is moved into the store, since the repaint still needs it. The first
  // stroke's document stands for the whole list.
  const QString filePathName = strokes.front()->filePathName;
  if (!co_await store->updatePathAsync(filePathName, std::move(strokes))) co_return false;
  repaintScope(filePathName);
  co_return true;
}
