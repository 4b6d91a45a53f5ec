/*
 * Keeps the tapes of one study set in memory, grouped by document, and in step with the database.
 * Adding, updating and deleting write first and change memory after success; the two cover
 * switches change memory first and put it back when the write fails. Each successful change ends
 * in _notifyChanged, which raises the revision listeners watch. Coroutines hold a shared pointer
 * to the controller, so it outlives their suspensions, and pointers into the tape lists are looked
 * up again after a wait.
 */
#include "controllers/tape_controller_impl.h"

#include "database/db_helper.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>
#include <functional>

namespace {

void logDatabaseFailure(const std::exception_ptr& failure) {
  qWarning().noquote() << QStringLiteral("数据库操作异常") + tk::ErrorRouter::describe(failure);
}

// Runs the body in one transaction; false, logged, when it failed.
QCoro::Task<bool> inTransactionAsync(std::function<tk::TransactionBody<void>(tk::SqlTransaction&)> body) {
  // Callers throw from the body when a repository call answers false, so a refused write and a
  // database error both arrive here as an exception and become the same false result.
  std::exception_ptr failure;
  try {
    auto database = co_await DBHelper::instance().database();
    co_await database->transaction(std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logDatabaseFailure(failure);
  co_return !failure;
}

QStringList idsOf(const std::vector<TapeKey>& keys) {
  QStringList ids;
  for (const TapeKey& key : keys) ids << key.tapeId;
  return ids;
}

}  // namespace

TapeControllerImpl::TapeControllerImpl(StudySet studySet, std::shared_ptr<TapeRepos> repos)
    : _currentSet(std::move(studySet)),
      _repos(std::move(repos)),
      _settingsDocument(settingsModuleName, {QStringLiteral("加载胶带设置失败: "), QStringLiteral("保存胶带设置失败: ")}) {}

// The controller must already be owned by a shared_ptr, because both loads call shared_from_this;
// that rules out starting them in the constructor. The tasks are kept so that later callers can
// wait for the same load.
void TapeControllerImpl::onInit() {
  _settingsLoad.emplace(_loadSettingsAsync());
  _loadFuture.emplace(_loadTapesAsync());
}

QCoro::Task<void> TapeControllerImpl::ensureLoadedAsync() {
  const auto self = shared_from_this();
  // Works without onInit too, by starting the first load itself. A failed load also ends normally,
  // so returning does not prove that the tapes were read.
  if (!_loadFuture) _loadFuture.emplace(_loadTapesAsync());
  const tk::SharedTask<void> load = *_loadFuture;
  co_await load;
}

QCoro::Task<void> TapeControllerImpl::settingsLoadedAsync() {
  const auto self = shared_from_this();
  // Before onInit there is no load to wait for, so the current settings stand.
  if (!_settingsLoad) co_return;
  const tk::SharedTask<void> load = *_settingsLoad;
  co_await load;
}

QCoro::Task<void> TapeControllerImpl::reloadAsync() {
  const auto self = shared_from_this();
  // Hidden ids refer to what a tool was showing before the reload, so they are not carried over to
  // the tapes read now.
  _unVisibleTapeIds.clear();
  co_await _loadTapesAsync();
}

QCoro::Task<void> TapeControllerImpl::_loadTapesAsync() {
  const auto self = shared_from_this();
  std::vector<Tape> tapes;
  try {
    tapes = co_await _repos->getListByStudysetAsync(_currentSet.id);
  } catch (...) {
    // The first load runs unawaited: its failure is only logged, and what
    // memory held stays.
    qWarning().noquote() << QStringLiteral("加载胶带失败: ") + tk::ErrorRouter::describe(std::current_exception());
    co_return;
  }
  // Memory is replaced only once the read has succeeded, and nothing suspends between the clear
  // and the notice, so no other coroutine sees a half-filled map.
  _tapesByDocument.clear();
  for (Tape& tape : tapes) _tapesByDocument[tape.filePathName].push_back(std::move(tape));
  _notifyChanged();
}

std::optional<Tape> TapeControllerImpl::getTape(const QString& filePathName, const QString& tapeId) const {
  // The cast lets this const getter share _find; the tape is returned as a copy, so callers cannot
  // change memory through it.
  const Tape* tape = const_cast<TapeControllerImpl*>(this)->_find(filePathName, tapeId);
  return tape ? std::optional(*tape) : std::nullopt;
}

std::vector<Tape> TapeControllerImpl::getDocumentTapes(const QString& filePathName) const {
  const auto found = _tapesByDocument.find(filePathName);
  return found == _tapesByDocument.end() ? std::vector<Tape>{} : found->second;
}

QCoro::Task<bool> TapeControllerImpl::addTapesAsync(std::vector<Tape> tapes) {
  const auto self = shared_from_this();
  // The body captures locals by reference, which holds because this coroutine stays suspended
  // until the transaction has ended.
  const bool stored = co_await inTransactionAsync([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    if (!co_await _repos->insertListAsync(tapes, txn)) throw StateError(QStringLiteral("添加失败"));
  });
  if (!stored) co_return false;
  for (Tape& tape : tapes) _tapesByDocument[tape.filePathName].push_back(std::move(tape));
  _notifyChanged();
  co_return true;
}

QCoro::Task<bool> TapeControllerImpl::updateTapesAsync(std::vector<Tape> tapes) {
  const auto self = shared_from_this();
  if (tapes.empty()) co_return true;
  const bool stored = co_await inTransactionAsync([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    if (!co_await _repos->updateListAsync(tapes, txn)) throw StateError(QStringLiteral("更新失败"));
  });
  if (!stored) co_return false;
  // An updated tape moves to the end of its list, so it is painted on top.
  for (Tape& tape : tapes) {
    // The id is removed from every document, not just the tape's own, since an update may carry a
    // new filePathName. Updating a in the list a, b, c gives b, c, a. A tape that was not in
    // memory is simply added.
    _removeEverywhere(tape.id);
    _tapesByDocument[tape.filePathName].push_back(std::move(tape));
  }
  _notifyChanged();
  co_return true;
}

QCoro::Task<std::vector<Tape>> TapeControllerImpl::deleteTapesAsync(std::vector<TapeKey> keys) {
  const auto self = shared_from_this();
  const QStringList ids = idsOf(keys);
  // The rows are read before they go, so that tapes missing from memory are
  // still reported (and can be brought back by an undo).
  std::vector<Tape> storedRows;
  const bool deleted = co_await inTransactionAsync([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    // Reading and deleting share one transaction, so the rows kept for the result are those the
    // delete finds.
    storedRows = co_await _repos->getListByIdsAsync(ids, txn);
    if (!co_await _repos->deleteListAsync(ids, txn)) throw StateError(QStringLiteral("删除失败"));
  });
  if (!deleted) co_return std::vector<Tape>{};
  std::vector<Tape> removed;
  // The result follows the order of the keys, and memory wins over the stored row. With a in
  // memory, b only in the database and x in neither, the keys a, b, x return a from memory and b
  // from its row.
  for (const TapeKey& key : keys) {
    _unVisibleTapeIds.remove(key.tapeId);
    auto& list = _tapesByDocument[key.filePathName];
    const auto inMemory =
        std::find_if(list.begin(), list.end(), [&](const Tape& tape) { return tape.id == key.tapeId; });
    if (inMemory != list.end()) {
      // The tape is copied before the erase, which invalidates the iterator.
      removed.push_back(*inMemory);
      list.erase(inMemory);
      continue;
    }
    const auto row = std::find_if(storedRows.begin(), storedRows.end(),
                                  [&](const Tape& tape) { return tape.id == key.tapeId; });
    if (row != storedRows.end()) removed.push_back(*row);
  }
  _notifyChanged();
  co_return removed;
}

QCoro::Task<bool> TapeControllerImpl::setTageVisualAsync(TapeKey key, bool isVisual) {
  const auto self = shared_from_this();
  Tape* tape = _find(key.filePathName, key.tapeId);
  if (!tape) co_return false;
  if (tape->isVisual == isVisual) co_return true;
  // Painters show the new state while the row is written.
  tape->isVisual = isVisual;
  // The write uses a copy because the pointer may dangle once the coroutine suspends.
  const Tape written = *tape;
  const bool stored = co_await inTransactionAsync([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    if (!co_await _repos->updateAsync(written, txn)) throw StateError(QStringLiteral("更新失败"));
  });
  // The list may have changed while the row was written.
  tape = _find(key.filePathName, key.tapeId);
  if (!stored) {
    // The negation is the old state, since a tape already in the wanted state returned earlier.
    if (tape) tape->isVisual = !isVisual;
    co_return false;
  }
  _notifyChanged();
  co_return true;
}

QCoro::Task<void> TapeControllerImpl::setAllTageVisualAsync(bool isVisual, QStringList filePathNames) {
  const auto self = shared_from_this();
  // Holds copies of just the tapes that were switched, for the write and for a rollback. Covering
  // tapes that are covered, open, open puts two in here, and a failure reopens those two only.
  std::vector<Tape> changed;
  for (const QString& filePathName : filePathNames) {
    const auto list = _tapesByDocument.find(filePathName);
    if (list == _tapesByDocument.end()) continue;
    for (Tape& tape : list->second) {
      if (tape.isVisual == isVisual) continue;
      tape.isVisual = isVisual;
      changed.push_back(tape);
    }
  }
  if (changed.empty()) co_return;
  // Stays false when the update throws, so an exception and a refused update both lead to the
  // rollback below.
  bool stored = false;
  try {
    auto database = co_await DBHelper::instance().database();
    stored = co_await _repos->updateListAsync(changed, *database);
  } catch (...) {
    logDatabaseFailure(std::current_exception());
  }
  if (stored) {
    _notifyChanged();
    co_return;
  }
  // Tapes removed during the write are no longer found and are passed over.
  for (const Tape& tape : changed)
    if (Tape* held = _find(tape.filePathName, tape.id)) held->isVisual = !isVisual;
}

void TapeControllerImpl::replaceUnVisible(QStringList tapeIds) {
  _unVisibleTapeIds = QSet<QString>(tapeIds.begin(), tapeIds.end());
  _notifyChanged();
}

QCoro::Task<void> TapeControllerImpl::saveSettingsAsync() {
  const auto self = shared_from_this();
  // The whole settings map is built before the save starts, so each save writes all settings as
  // they are at the call.
  co_await _settingsDocument.saveAsync(_settings.toMap());
}

QCoro::Task<void> TapeControllerImpl::_loadSettingsAsync() {
  const auto self = shared_from_this();
  // The document is either applied or replaced by defaults through these callbacks, and the result
  // tells whether the settings must be written back.
  const bool save = co_await _settingsDocument.loadAsync(
      [this](const tk::Json& document) { return _settings.applyFromMap(document); },
      [this] { _settings.applyDefaults(); });
  if (save) co_await saveSettingsAsync();
}

// The pointer leads into a vector and is valid only until that list changes, so it must not be
// kept across a co_await.
Tape* TapeControllerImpl::_find(const QString& filePathName, const QString& tapeId) {
  const auto list = _tapesByDocument.find(filePathName);
  if (list == _tapesByDocument.end()) return nullptr;
  const auto found = std::find_if(list->second.begin(), list->second.end(),
                                  [&](const Tape& tape) { return tape.id == tapeId; });
  return found == list->second.end() ? nullptr : &*found;
}

void TapeControllerImpl::_removeEverywhere(const QString& tapeId) {
  for (auto& [document, list] : _tapesByDocument)
    std::erase_if(list, [&](const Tape& tape) { return tape.id == tapeId; });
}

// Called after memory has changed, so a listener that reads the tapes on this notice gets the new
// state.
void TapeControllerImpl::_notifyChanged() { tapeStateRevision.set(tapeStateRevision.value() + 1); }
