/*
 * Switches, renames and deletes the mind maps of a study set. The three public coroutines only put
 * work on _mapListQueue, and their InTurn counterparts do it after awaiting initAsync. Rename and
 * delete write the store first and touch the mindMaps list once the write has succeeded, so a
 * refused write leaves the list as it was. A switch, or the deletion of the current map, goes
 * through _showMindMapAsync, which loads the content, resets the view and raises the revisions in
 * that order.
 */
#include "controllers/mind_map_controller_impl.h"

#include "database/db_helper.h"
#include "pages/command/mind_map_canvas_delete_support.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>

namespace {

// Turns a false result into an exception. Inside the delete transaction this stops the remaining
// deletes and reaches the caller as the failure text; an ignored false would let the next deletes
// run on.
void requireWritten(bool written, const char* abortText) {
  if (!written) throw StateError(QString::fromUtf8(abortText));
}

}  // namespace

// The pointer leads into the mindMaps vector, so sorting, erasing or adding can invalidate it.
// Look the map up again after a co_await instead of keeping the result.
const MindMap* MindMapControllerImpl::_findMindMap(const QString& mindMapId) const {
  const auto found =
      std::find_if(mindMaps.begin(), mindMaps.end(), [&](const MindMap& map) { return map.id == mindMapId; });
  return found != mindMaps.end() ? &*found : nullptr;
}

// Each operation waits for its turn and then re-checks, after every wait of
// its own, that the map is still listed: a delete that ran meanwhile must
// not be undone by a switch to the map it removed.
QCoro::Task<bool> MindMapControllerImpl::switchMindMapAsync(QString mindMapId) {
  // Holding self keeps the controller alive while the task waits in the queue, even if its other
  // owners let go.
  const auto self = shared_from_this();
  co_return co_await _mapListQueue.run([self, mindMapId] { return self->_switchMindMapInTurnAsync(mindMapId); });
}

QCoro::Task<bool> MindMapControllerImpl::renameMindMapAsync(QString mindMapId, QString name) {
  const auto self = shared_from_this();
  co_return co_await _mapListQueue.run(
      [self, mindMapId, name] { return self->_renameMindMapInTurnAsync(mindMapId, name); });
}

QCoro::Task<bool> MindMapControllerImpl::deleteMindMapAsync(QString mindMapId) {
  const auto self = shared_from_this();
  co_return co_await _mapListQueue.run([self, mindMapId] { return self->_deleteMindMapInTurnAsync(mindMapId); });
}

QCoro::Task<bool> MindMapControllerImpl::_switchMindMapInTurnAsync(QString mindMapId) {
  const auto self = shared_from_this();
  co_await initAsync();
  if (_closed || !_findMindMap(mindMapId)) co_return false;
  if (isCurrentMindMap(mindMapId)) co_return true;
  // Must run before currentMindmap changes, because the view is stored under the current map's id.
  co_await saveCurrentViewStateAsync();
  const MindMap* map = _findMindMap(mindMapId);
  if (_closed || !map) co_return false;
  co_await _showMindMapAsync(*map);
  co_return !_closed;
}

// Takes the map by value: callers pass an element of mindMaps, which may move or vanish while the
// content loads.
QCoro::Task<> MindMapControllerImpl::_showMindMapAsync(MindMap map) {
  const auto self = shared_from_this();
  currentMindmap = std::move(map);
  co_await _loadCurrentMindMapContentAsync();
  if (_closed) co_return;
  _resetViewForAnotherMap();
  _raise(_nodeRevision);
  _raise(boardRevision);
  _raise(freeTextRevision);
  _raise(_mindMapListRevision);
  _raise(_lineRevision);
  _raise(draggingLineRevision);
  _raise(imageRefreshRevision);
}

// The flags go first: the viewer saves no view that was not placed, so the
// identity here never lands on the new map's stored view.
void MindMapControllerImpl::_resetViewForAnotherMap() {
  viewStateRestored = false;
  viewPositioned = false;
  transformationController.set(QTransform());
}

QCoro::Task<bool> MindMapControllerImpl::_renameMindMapInTurnAsync(QString mindMapId, QString name) {
  const auto self = shared_from_this();
  co_await initAsync();
  const QString trimmed = name.trimmed();
  const MindMap* map = _findMindMap(mindMapId);
  if (_closed || trimmed.isEmpty() || !map) co_return false;
  if (map->name == trimmed) co_return true;
  const MindMap renamed = map->copyWith(trimmed);
  auto database = co_await DBHelper::instance().database();
  if (!co_await mindMapRepos.updateAsync(renamed, *database)) co_return false;
  // Searched afresh because the list may have changed during the write, leaving the earlier map
  // pointer stale.
  const auto listed =
      std::find_if(mindMaps.begin(), mindMaps.end(), [&](const MindMap& each) { return each.id == mindMapId; });
  if (listed == mindMaps.end()) co_return false;
  *listed = renamed;
  // currentMindmap is a copy, not a reference into the list, so it needs the new name as well.
  if (isCurrentMindMap(mindMapId)) currentMindmap = renamed;
  _sortMindMaps(mindMaps);
  _raise(_mindMapListRevision);
  co_return true;
}

QCoro::Task<bool> MindMapControllerImpl::_deleteMindMapInTurnAsync(QString mindMapId) {
  const auto self = shared_from_this();
  co_await initAsync();
  // At least one map has to remain: with two listed one may go, with one listed the call returns
  // false.
  if (_closed || mindMaps.size() < 2 || !_findMindMap(mindMapId)) co_return false;
  const std::vector<MindMapNode> nodeRows = co_await nodeRepos.getListAsync(mindMapId);
  const std::vector<MindMapBackgroundBoard> boardRows = co_await boardRepos.getListAsync(mindMapId);
  const std::vector<MindMapFreeText> freeTextRows = co_await freeTextRepos.getListAsync(mindMapId);
  const MindMapCanvasDeleteSnapshot canvas = co_await MindMapCanvasDeleteSupport::collectAsync({studySet.id, mindMapId});
  // Collecting the rows took several waits, so the conditions are tested again just before
  // anything is deleted.
  if (_closed || mindMaps.size() < 2 || !_findMindMap(mindMapId)) co_return false;
  // One transaction covers the contents, the canvas data and, last, the map's own row. The lambda
  // may capture locals by reference because it is awaited here, while they still exist.
  const std::optional<QString> failure =
      co_await StoreTransaction::failureOf(transactionRunner, [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        for (const MindMapNode& row : nodeRows) requireWritten(co_await nodeRepos.deleteAsync(row.id, txn), "删除脑图节点失败");
        for (const MindMapBackgroundBoard& row : boardRows)
          requireWritten(co_await boardRepos.deleteAsync(row.id, txn), "删除脑图背景板失败");
        for (const MindMapFreeText& row : freeTextRows)
          requireWritten(co_await freeTextRepos.deleteAsync(row.id, txn), "删除脑图自由文本失败");
        co_await MindMapCanvasDeleteSupport::deleteInTransactionAsync(txn, canvas);
        requireWritten(co_await mindMapRepos.deleteAsync(mindMapId, txn), "删除脑图失败");
      });
  if (failure) {
    qWarning().noquote() << QStringLiteral("删除整张脑图失败: ") + *failure;
    co_return false;
  }
  co_await MindMapCanvasDeleteSupport::completeDeleteAsync(canvas);
  if (_closed) co_return false;
  const bool wasCurrent = isCurrentMindMap(mindMapId);
  std::erase_if(mindMaps, [&](const MindMap& map) { return map.id == mindMapId; });
  _sortMindMaps(mindMaps);
  // The first map after sorting takes the place of the deleted one. _showMindMapAsync raises the
  // revisions itself, hence the early return.
  if (wasCurrent && !mindMaps.empty()) {
    co_await _showMindMapAsync(mindMaps.front());
    co_return !_closed;
  }
  _raise(_mindMapListRevision);
  _raise(_nodeRevision);
  _raise(boardRevision);
  _raise(freeTextRevision);
  _raise(_lineRevision);
  _raise(draggingLineRevision);
  co_return true;
}
