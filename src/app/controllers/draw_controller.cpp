#include "controllers/draw_controller.h"

#include "toolkit/async/detach.h"
#include "utils/state_error.h"
#include "utils/stroke_bounds.h"

#include <QSet>

#include <algorithm>

namespace {

QSet<QString> idsOf(const DrawPathList& strokes) {
  QSet<QString> ids;
  for (const auto& stroke : strokes) ids.insert(stroke->id);
  return ids;
}

DrawPathList strokesWithIds(const DrawPathList& strokes, const QSet<QString>& ids) {
  DrawPathList found;
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(found),
               [&](const auto& stroke) { return ids.contains(stroke->id); });
  return found;
}

void removeStrokesWithIds(DrawPathList& strokes, const QSet<QString>& ids) {
  std::erase_if(strokes, [&](const auto& stroke) { return ids.contains(stroke->id); });
}

std::shared_ptr<DrawPath> copyWithVisibility(const DrawPath& stroke, bool visable) {
  return std::make_shared<DrawPath>(stroke.copyWith(DrawPath::Changes{.visable = visable}));
}

StudySet emptyStudySet() { return StudySet{.id = {}, .name = {}, .dir = {}}; }

}  // namespace

DrawController::DrawController(std::optional<StudySet> initialStudySet, std::shared_ptr<StrokeRepository> drawPathRepos,
                               std::shared_ptr<ModuleSettingRepos> moduleSettingRepos)
    : initialStudySet(std::move(initialStudySet)),
      _currentSet(emptyStudySet()),
      _drawPathRepos(std::move(drawPathRepos)),
      _moduleSettingRepos(std::move(moduleSettingRepos)) {}

void DrawController::onInit() {
  _currentSet = initialStudySet.value_or(emptyStudySet());
  _settingsLoad.emplace(_loadSettingAsync());
}

void DrawController::onClose() { _closed = true; }

const DrawPathList& DrawController::getDocumentDrawPath(const QString& scope) {
  static const DrawPathList none;
  if (const auto found = _documentBuffers.find(scope); found != _documentBuffers.end()) return found->second;
  _startLoad(scope);
  return none;
}

QCoro::Task<DrawPathList> DrawController::getDocumentDrawPathAsync(QString scope) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  const auto found = _documentBuffers.find(scope);
  co_return found != _documentBuffers.end() ? found->second : DrawPathList{};
}

QCoro::Task<void> DrawController::ensureLoadedAsync(QString scope) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
}

QCoro::Task<std::shared_ptr<DrawPath>> DrawController::getDrawPathAsync(QString scope, QString id) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  const DrawPathList& buffer = _loadedBuffer(scope);
  const auto found = std::find_if(buffer.begin(), buffer.end(), [&](const auto& stroke) { return stroke->id == id; });
  co_return found != buffer.end() ? *found : nullptr;
}

DrawPathList DrawController::getPageDrawPath(const QString& scope, qint64 pageNumber) {
  const auto found = _documentBuffers.find(scope);
  if (found == _documentBuffers.end()) {
    _startLoad(scope);
    return {};
  }
  DrawPathList page;
  std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(page),
               [&](const auto& stroke) { return stroke->pageNumber == pageNumber; });
  return page;
}

DrawPathList DrawController::getPageDrawPathForPaint(const QString& scope, qint64 pageNumber) {
  if (_documentBuffers.contains(scope)) return getPageDrawPath(scope, pageNumber);
  _startLoad(scope);
  const auto snapshots = _loadingPageSnapshots.find(scope);
  if (snapshots == _loadingPageSnapshots.end()) return {};
  const auto page = snapshots->second.find(pageNumber);
  return page != snapshots->second.end() ? page->second : DrawPathList{};
}

DrawPathList DrawController::queryCanvasPaths(const QString& scope, const QRectF& rect) {
  return _query(_canvasIndexes, scope, rect);
}

DrawPathList DrawController::queryCanvasMarkerPaths(const QString& scope, const QRectF& rect) {
  return _query(_canvasMarkerIndexes, scope, rect);
}

DrawPathList DrawController::_query(std::unordered_map<QString, Index>& indexes, const QString& scope,
                                    const QRectF& rect) {
  const auto index = indexes.find(scope);
  return index != indexes.end() ? index->second.query(rect) : DrawPathList{};
}

QCoro::Task<bool> DrawController::addPathAsync(QString scope, DrawPathList strokes) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  _loadedBuffer(scope);
  DrawPathList copies;
  for (const auto& stroke : strokes) copies.push_back(copyWithVisibility(*stroke, true));
  if (!co_await _drawPathRepos->replaceBatchAsync({}, copies)) co_return false;
  DrawPathList& buffer = _loadedBuffer(scope);
  buffer.insert(buffer.end(), copies.begin(), copies.end());
  if (copies.empty()) co_return false;
  _indexCanvasPaths(scope, copies);
  _publish(scope, {}, copies, EDrawPathChageType::add);
  co_return true;
}

QCoro::Task<DrawPathList> DrawController::deletePathAsync(QString scope, QStringList ids) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  const QSet<QString> doomed(ids.begin(), ids.end());
  const DrawPathList deleted = strokesWithIds(_loadedBuffer(scope), doomed);
  if (!co_await _drawPathRepos->replaceBatchAsync(deleted, {})) co_return DrawPathList{};
  removeStrokesWithIds(_loadedBuffer(scope), doomed);
  _removeUnVisable(doomed);
  if (deleted.empty()) co_return DrawPathList{};
  _unindex(scope, deleted);
  _publish(scope, deleted, {}, EDrawPathChageType::delete_);
  co_return deleted;
}

QCoro::Task<bool> DrawController::updatePathAsync(QString scope, DrawPathList changed) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  DrawPathsById previous;
  for (const auto& stroke : _loadedBuffer(scope)) previous.emplace(stroke->id, stroke);
  if (!co_await _drawPathRepos->updateBatchAsync(changed, previous)) co_return false;

  DrawPathList& buffer = _loadedBuffer(scope);
  DrawPathList oldPaths, newPaths;
  for (const auto& change : changed) {
    const auto before = previous.constFind(change->id);
    const auto position =
        std::find_if(buffer.begin(), buffer.end(), [&](const auto& stroke) { return stroke->id == change->id; });
    if (before == previous.constEnd() && position == buffer.end()) continue;
    // Made after the write, so the copy keeps the points text it produced.
    auto stored = copyWithVisibility(*change, before != previous.constEnd() ? (*before)->visable : change->visable);
    if (position != buffer.end()) {
      stored->visable = (*position)->visable;
      std::replace(_unVisablePaths.begin(), _unVisablePaths.end(), *position, stored);
      *position = stored;
    }
    if (before == previous.constEnd()) continue;
    oldPaths.push_back(*before);
    newPaths.push_back(stored);
  }
  if (oldPaths.empty()) co_return false;
  _indexCanvasPaths(scope, newPaths);
  _publish(scope, std::move(oldPaths), std::move(newPaths), EDrawPathChageType::update);
  co_return true;
}

QCoro::Task<bool> DrawController::replacePathAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths) {
  auto self = shared_from_this();
  co_await _ensureLoadFromDbAsync(scope);
  const QSet<QString> replaced = idsOf(oldPaths);
  const DrawPathList removed = strokesWithIds(_loadedBuffer(scope), replaced);
  if (!co_await _drawPathRepos->replaceBatchAsync(oldPaths, newPaths)) co_return false;
  DrawPathList& buffer = _loadedBuffer(scope);
  removeStrokesWithIds(buffer, replaced);
  buffer.insert(buffer.end(), newPaths.begin(), newPaths.end());
  _removeUnVisable(replaced);
  std::copy_if(newPaths.begin(), newPaths.end(), std::back_inserter(_unVisablePaths),
               [](const auto& stroke) { return !stroke->visable; });
  if (removed.empty() && newPaths.empty()) co_return false;
  _unindex(scope, removed);
  _indexCanvasPaths(scope, newPaths);
  _publish(scope, removed, newPaths, EDrawPathChageType::replace);
  co_return true;
}

void DrawController::replaceUnVisable(DrawPathList strokes) {
  const bool unchanged = strokes == _unVisablePaths &&
                         std::none_of(strokes.begin(), strokes.end(), [](const auto& stroke) { return stroke->visable; });
  if (unchanged) return;
  _raiseVisibilityRevision();
  for (const auto& stroke : _unVisablePaths) stroke->visable = true;
  for (const auto& stroke : strokes) stroke->visable = false;
  _unVisablePaths = std::move(strokes);
}

QCoro::Task<void> DrawController::reloadAsync() {
  auto self = shared_from_this();
  ++_loadGeneration;
  _loadingFutures.clear();
  _loadingPageSnapshots.clear();
  _documentBuffers.clear();
  _canvasIndexes.clear();
  _canvasMarkerIndexes.clear();
  _unVisablePaths.clear();
  drawPathChageInfo.set(nullptr);
  co_return;
}

void DrawController::_startLoad(const QString& scope) {
  tk::detach(ensureLoadedAsync(scope), QStringLiteral("loading the strokes of ") + scope);
}

QCoro::Task<void> DrawController::_ensureLoadFromDbAsync(QString scope) {
  while (!_documentBuffers.contains(scope)) {
    if (const auto running = _loadingFutures.find(scope); running != _loadingFutures.end()) {
      const tk::SharedTask<void> load = running->second.task;
      co_await load;
      if (_closed) co_return;
      continue;
    }
    const qint64 generation = _loadGeneration;
    const quint64 serial = ++_loadSerial;
    const tk::SharedTask<void> load(_reloadDocumentBufferAsync(scope));
    _loadingFutures.insert_or_assign(scope, _RunningLoad{serial, load});
    std::exception_ptr failure;
    try {
      co_await load;
    } catch (...) {
      failure = std::current_exception();
    }
    if (const auto entry = _loadingFutures.find(scope); entry != _loadingFutures.end() && entry->second.serial == serial) {
      _loadingFutures.erase(entry);
    }
    if (failure) std::rethrow_exception(failure);
    if (_closed || _loadGeneration == generation) co_return;
  }
}

QCoro::Task<void> DrawController::_reloadDocumentBufferAsync(QString scope) {
  auto self = shared_from_this();
  const qint64 generation = _loadGeneration;
  std::weak_ptr<DrawController> weak = self;
  StrokeRepository::LoadOptions options{
      .preferredPage = []() -> std::optional<qint64> { return 1; },
      .onPageReady =
          [weak, scope, generation](qint64 pageNumber, const DrawPathList& strokes) {
            if (const auto store = weak.lock()) store->_onPageReady(scope, generation, pageNumber, strokes);
          },
  };
  std::exception_ptr failure;
  DrawPathList loaded;
  try {
    loaded = co_await _drawPathRepos->_loadAsync(_currentSet.id, scope, std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (_loadGeneration == generation) {
      _loadingPageSnapshots.erase(scope);
      _raiseVisibilityRevision();
    }
    std::rethrow_exception(failure);
  }
  if (_loadGeneration != generation) co_return;
  if (_closed) {
    // The early page belongs to a load that is over.
    _loadingPageSnapshots.erase(scope);
    co_return;
  }
  _documentBuffers.insert_or_assign(scope, loaded);
  _loadingPageSnapshots.erase(scope);
  _canvasIndexes.erase(scope);
  _canvasMarkerIndexes.erase(scope);
  _indexCanvasPaths(scope, loaded);
  std::erase_if(_unVisablePaths, [&](const auto& stroke) { return stroke->filePathName == scope; });
  std::copy_if(loaded.begin(), loaded.end(), std::back_inserter(_unVisablePaths),
               [](const auto& stroke) { return !stroke->visable; });
  // Listeners repaint at once: the loaded list must be in place.
  _raiseVisibilityRevision();
}

void DrawController::_onPageReady(const QString& scope, qint64 generation, qint64 pageNumber,
                                  const DrawPathList& strokes) {
  if (_closed || _loadGeneration != generation) return;
  _loadingPageSnapshots[scope][pageNumber] = strokes;
  _raiseVisibilityRevision();
}

DrawPathList& DrawController::_loadedBuffer(const QString& scope) {
  const auto found = _documentBuffers.find(scope);
  if (found == _documentBuffers.end()) {
    throw StateError(QStringLiteral("笔迹存储已关闭，无法访问 ") + scope);
  }
  return found->second;
}

void DrawController::_indexCanvasPaths(const QString& scope, const DrawPathList& strokes) {
  Index& canvas = _canvasIndexes.try_emplace(scope, canvasIndexCellSize).first->second;
  Index& markers = _canvasMarkerIndexes.try_emplace(scope, canvasIndexCellSize).first->second;
  for (const auto& stroke : strokes) {
    if (stroke->positionType != EPositionType::canvas) {
      canvas.remove(stroke->id);
      markers.remove(stroke->id);
      continue;
    }
    const QRectF bounds = strokeBounds(*stroke, false);
    canvas.upsert(stroke->id, bounds, stroke);
    if (stroke->brushType == EBrushType::marker) {
      markers.upsert(stroke->id, bounds, stroke);
    } else {
      markers.remove(stroke->id);
    }
  }
}

void DrawController::_unindex(const QString& scope, const DrawPathList& strokes) {
  for (auto* indexes : {&_canvasIndexes, &_canvasMarkerIndexes}) {
    const auto index = indexes->find(scope);
    if (index == indexes->end()) continue;
    for (const auto& stroke : strokes) index->second.remove(stroke->id);
  }
}

void DrawController::_publish(const QString& scope, DrawPathList oldPaths, DrawPathList newPaths,
                              EDrawPathChageType type) {
  drawPathChageInfo.set(std::make_shared<const DrawPathChageInfo>(
      DrawPathChageInfo{scope, std::move(oldPaths), std::move(newPaths), type}));
}

void DrawController::_raiseVisibilityRevision() { strokeVisibilityRevision.set(strokeVisibilityRevision.value() + 1); }

void DrawController::_removeUnVisable(const QSet<QString>& ids) { removeStrokesWithIds(_unVisablePaths, ids); }
