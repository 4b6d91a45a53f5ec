/*
 * Holds the strokes of each scope in memory, loads them on demand and carries changes to the
 * repository and then to listeners. A change waits for its scope's turn, loads the scope if
 * needed, writes, updates the held strokes and publishes a notice. Synchronous getters answer from
 * memory at once; those that start a load rely on repaintRequested to bring the painter back. The
 * load generation ties these paths together: reloadAsync raises it, and a load or write begun
 * under an older one leaves the held strokes alone.
 */
#include "controllers/draw_controller.h"

#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "base/state_error.h"

#include <QCoroTimer>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

QSet<QString> idsOf(const DrawPathList& strokes) {
  QSet<QString> ids;
  for (const auto& stroke : strokes) ids.insert(stroke->id);
  return ids;
}

// A copy, so the flag of the caller's stroke stays as it was.
std::shared_ptr<DrawPath> copyWithVisibility(const DrawPath& stroke, bool visable) {
  return std::make_shared<DrawPath>(stroke.copyWith(DrawPath::Changes{.visable = visable}));
}

StudySet emptyStudySet() { return StudySet{.id = {}, .name = {}, .dir = {}}; }

}  // namespace

// _loader reads the member _drawPathRepos, since the parameter has been moved from by then; the
// member must stay declared before _loader.
DrawController::DrawController(std::optional<StudySet> initialStudySet, std::shared_ptr<StrokeRepository> drawPathRepos,
                               std::shared_ptr<ModuleSettingRepos> moduleSettingRepos)
    : initialStudySet(std::move(initialStudySet)),
      _currentSet(emptyStudySet()),
      _drawPathRepos(std::move(drawPathRepos)),
      _moduleSettingRepos(std::move(moduleSettingRepos)),
      _loader(std::make_shared<StrokeLoader>(_drawPathRepos)) {}

void DrawController::onInit() {
  // Must be set before the first load, which reads its strokes by _currentSet.id.
  _currentSet = initialStudySet.value_or(emptyStudySet());
  _settingsLoad.emplace(_loadSettingAsync());
}

void DrawController::onClose() { _closed = true; }

const DrawPathList& DrawController::getDocumentDrawPath(const QString& scope) {
  // Static because the function returns a reference, which must outlive the call.
  static const DrawPathList none;
  if (const auto found = _scopes.find(scope); found != _scopes.end()) return found->second->all();
  _startLoad(scope);
  return none;
}

QCoro::Task<DrawPathList> DrawController::getDocumentDrawPathAsync(QString scope) {
  auto self = shared_from_this();
  co_await ensureLoadedAsync(scope);
  const auto found = _scopes.find(scope);
  co_return found != _scopes.end() ? found->second->all() : DrawPathList{};
}

// Two layers: the outer one lets callers share a load, the inner one puts it in line with the
// scope's changes. Code already inside a turn calls _ensureLoadedInTurnAsync instead, as it would
// otherwise wait for a turn behind its own. A request whose turn comes after a finished load finds
// the scope held and does nothing.
QCoro::Task<void> DrawController::ensureLoadedAsync(QString scope) {
  auto self = shared_from_this();
  if (_closed || _scopes.contains(scope)) co_return;
  ScopeTurns& turns = _turnsOf(scope);
  co_await turns.load.run([self, scope, &turns]() -> QCoro::Task<void> {
    co_await turns.changes.run([self, scope] { return self->_ensureLoadedInTurnAsync(scope); });
  });
}

QCoro::Task<std::shared_ptr<DrawPath>> DrawController::getDrawPathAsync(QString scope, QString id) {
  auto self = shared_from_this();
  co_await ensureLoadedAsync(scope);
  const auto found = _scopes.find(scope);
  co_return found != _scopes.end() ? found->second->find(id) : nullptr;
}

DrawPathList DrawController::getPageDrawPath(const QString& scope, qint64 pageNumber) {
  const auto found = _scopes.find(scope);
  if (found != _scopes.end()) return found->second->page(pageNumber);
  _startLoad(scope);
  return {};
}

std::shared_ptr<const DrawPathList> DrawController::getPageDrawPathListForPaint(const QString& scope,
                                                                              qint64 pageNumber) {
  // Held strokes win over early snapshots. Before they arrive, each paint asks for the load again,
  // which ensureLoadedAsync absorbs, and gets the snapshot or an empty list, never null.
  if (const auto found = _scopes.find(scope); found != _scopes.end()) return found->second->pageList(pageNumber);
  _startLoad(scope);
  const auto snapshots = _loadingPageSnapshots.find(scope);
  if (snapshots != _loadingPageSnapshots.end()) {
    if (const auto page = snapshots->second.find(pageNumber); page != snapshots->second.end()) return page->second;
  }
  return std::make_shared<const DrawPathList>();
}

// Unlike the page getters, this does not start a load: an unloaded scope just answers with an
// empty list.
DrawPathList DrawController::queryCanvasPaths(const QString& scope, const QRectF& rect) {
  const auto found = _scopes.find(scope);
  return found != _scopes.end() ? found->second->queryCanvas(rect) : DrawPathList{};
}

DrawPathList DrawController::queryCanvasMarkerPaths(const QString& scope, const QRectF& rect) {
  const auto found = _scopes.find(scope);
  return found != _scopes.end() ? found->second->queryCanvasMarkers(rect) : DrawPathList{};
}

tk::Subscription DrawController::providePageInView(const QString& scope, std::function<std::optional<qint64>()> pageInView) {
  // The serial tells providers of one scope apart. If viewer A registers as 1 and viewer B then as
  // 2, the end of A's subscription finds 2 in the map and leaves B's provider alone.
  const quint64 serial = ++_pageInViewSerial;
  _pagesInView.insert_or_assign(scope, PageInView{serial, std::move(pageInView)});
  return tk::Subscription([weak = weak_from_this(), scope, serial] {
    const auto store = weak.lock();
    if (!store) return;
    const auto found = store->_pagesInView.find(scope);
    if (found != store->_pagesInView.end() && found->second.serial == serial) store->_pagesInView.erase(found);
  });
}

std::optional<qint64> DrawController::_pageInView(const QString& scope) const {
  const auto found = _pagesInView.find(scope);
  // An empty std::function would throw when called, so it counts as no provider.
  return found != _pagesInView.end() && found->second.page ? found->second.page() : std::nullopt;
}

QCoro::Task<bool> DrawController::addPathAsync(QString scope, DrawPathList strokes) {
  auto self = shared_from_this();
  // The lambda holds its own copies of the arguments and the controller, because the change may
  // start long after this call, behind others of the scope.
  co_return co_await _turnsOf(scope).changes.run([self, scope, strokes] { return self->_addInTurnAsync(scope, strokes); });
}

QCoro::Task<DrawPathList> DrawController::deletePathAsync(QString scope, QStringList ids) {
  auto self = shared_from_this();
  co_return co_await _turnsOf(scope).changes.run([self, scope, ids] { return self->_deleteInTurnAsync(scope, ids); });
}

QCoro::Task<bool> DrawController::updatePathAsync(QString scope, DrawPathList changed) {
  auto self = shared_from_this();
  co_return co_await _turnsOf(scope).changes.run(
      [self, scope, changed] { return self->_updateInTurnAsync(scope, changed); });
}

QCoro::Task<bool> DrawController::replacePathAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths) {
  auto self = shared_from_this();
  co_return co_await _turnsOf(scope).changes.run(
      [self, scope, newPaths, oldPaths] { return self->_replaceInTurnAsync(scope, newPaths, oldPaths); });
}

QCoro::Task<bool> DrawController::_addInTurnAsync(QString scope, DrawPathList strokes) {
  const qint64 generation = co_await _loadForChangeAsync(scope);
  if (strokes.empty()) co_return false;
  DrawPathList copies;
  // The same visible copies are written, held and published, so later edits to the caller's
  // objects do not reach the store.
  for (const auto& stroke : strokes) copies.push_back(copyWithVisibility(*stroke, true));
  const auto written = co_await _drawPathRepos->replaceBatchAsync({}, copies);
  if (!written) co_return false;
  DrawControllerScopeStrokes* held = _heldScope(scope, generation);
  // The write succeeded but a reload or close overtook it: report success and leave memory and
  // listeners alone.
  if (!held) co_return true;
  held->append(copies);
  _publish(scope, written, {}, copies, EDrawPathChageType::add);
  co_return true;
}

QCoro::Task<DrawPathList> DrawController::_deleteInTurnAsync(QString scope, QStringList ids) {
  const qint64 generation = co_await _loadForChangeAsync(scope);
  const QSet<QString> doomed(ids.begin(), ids.end());
  // at() finds the scope because _loadForChangeAsync has either loaded it or thrown. Ids that are
  // not held drop out here, and if none is left nothing is written.
  const DrawPathList deleted = _scopes.at(scope)->withIds(doomed);
  if (deleted.empty()) co_return DrawPathList{};
  const auto written = co_await _drawPathRepos->replaceBatchAsync(deleted, {});
  if (!written) co_return DrawPathList{};
  DrawControllerScopeStrokes* held = _heldScope(scope, generation);
  if (!held) co_return deleted;
  held->remove(doomed);
  _removeUnVisable(doomed);
  _publish(scope, written, deleted, {}, EDrawPathChageType::delete_);
  co_return deleted;
}

QCoro::Task<bool> DrawController::_updateInTurnAsync(QString scope, DrawPathList changed) {
  const qint64 generation = co_await _loadForChangeAsync(scope);
  DrawPathsById previous;
  // The state before the change, taken from memory ahead of the write. An id that is not held gets
  // no entry: with a held and x not, the repository receives both changes, but the notice below
  // carries only a.
  for (const auto& change : changed) {
    if (auto before = _scopes.at(scope)->find(change->id)) previous.insert(change->id, std::move(before));
  }
  const auto written = co_await _drawPathRepos->updateBatchAsync(changed, previous);
  if (!written) co_return false;
  DrawControllerScopeStrokes* held = _heldScope(scope, generation);
  if (!held) co_return true;
  DrawPathList oldPaths, newPaths;
  for (const auto& change : changed) {
    const auto before = previous.constFind(change->id);
    if (before == previous.constEnd()) continue;
    // Made after the write, so the copy keeps the points text it produced.
    auto stored = copyWithVisibility(*change, (*before)->visable);
    // The hidden list holds pointers, so the new object must take the old one's place; otherwise
    // replaceUnVisable would later show the outdated object and leave the held one hidden. The
    // flag comes from the old stroke, read after the write, so a stroke hidden in the meantime
    // stays hidden.
    std::replace(_unVisablePaths.begin(), _unVisablePaths.end(), *before, stored);
    oldPaths.push_back(*before);
    newPaths.push_back(std::move(stored));
  }
  if (oldPaths.empty()) co_return false;
  held->replaceInPlace(newPaths);
  _publish(scope, written, std::move(oldPaths), std::move(newPaths), EDrawPathChageType::update);
  co_return true;
}

QCoro::Task<bool> DrawController::_replaceInTurnAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths) {
  const qint64 generation = co_await _loadForChangeAsync(scope);
  const QSet<QString> replaced = idsOf(oldPaths);
  // Collected before the write for the notice: listeners get the strokes that were really held,
  // while the repository gets oldPaths as passed in.
  const DrawPathList removed = _scopes.at(scope)->withIds(replaced);
  const auto written = co_await _drawPathRepos->replaceBatchAsync(oldPaths, newPaths);
  if (!written) co_return false;
  DrawControllerScopeStrokes* held = _heldScope(scope, generation);
  if (!held) co_return true;
  held->remove(replaced);
  // The caller's own objects are held here, not visible copies as in _addInTurnAsync, so those
  // that arrive hidden must join _unVisablePaths.
  held->append(newPaths);
  _removeUnVisable(replaced);
  std::copy_if(newPaths.begin(), newPaths.end(), std::back_inserter(_unVisablePaths),
               [](const auto& stroke) { return !stroke->visable; });
  if (removed.empty() && newPaths.empty()) co_return false;
  _publish(scope, written, removed, newPaths, EDrawPathChageType::replace);
  co_return true;
}

void DrawController::replaceUnVisable(DrawPathList strokes) {
  const bool unchanged = strokes == _unVisablePaths &&
                         std::none_of(strokes.begin(), strokes.end(), [](const auto& stroke) { return stroke->visable; });
  if (unchanged) return;
  QSet<QString> scopes;
  // Shows the old set first, then hides the new one, so a stroke in both ends up hidden: going
  // from {a, b} to {b, c} shows a and hides b and c. The flag is set on the shared objects
  // themselves, which is why a repaint is enough and no change notice goes out.
  for (const auto& stroke : _unVisablePaths) {
    stroke->visable = true;
    scopes.insert(stroke->filePathName);
  }
  for (const auto& stroke : strokes) {
    stroke->visable = false;
    scopes.insert(stroke->filePathName);
  }
  // Stored before the signals, so a listener that calls back in meets the new list.
  _unVisablePaths = std::move(strokes);
  for (const auto& scope : scopes) repaintRequested.notify(scope);
}

QCoro::Task<void> DrawController::reloadAsync() {
  auto self = shared_from_this();
  // Raised before anything is dropped or awaited, so loads and writes already under way see that
  // they are outdated when they resume.
  ++_loadGeneration;
  const auto dropped = std::exchange(_scopes, {});
  _loadingPageSnapshots.clear();
  _unVisablePaths.clear();
  for (const auto& [scope, held] : dropped) {
    // Scopes reload one after another, each behind the changes already queued for it. The outcome
    // catches a failure, so one bad scope is logged and the rest still load.
    const auto reloaded = co_await tk::awaitOutcome(_turnsOf(scope).changes.run(
        [self, scope = scope, before = held->all()] { return self->_reloadInTurnAsync(scope, before); }));
    if (!reloaded) {
      qWarning().noquote() << QStringLiteral("重新加载笔迹失败 ") + scope + u' ' + tk::ErrorRouter::describe(reloaded.error());
    }
  }
}

QCoro::Task<void> DrawController::_reloadInTurnAsync(QString scope, DrawPathList before) {
  co_await _ensureLoadedInTurnAsync(scope);
  const auto held = _scopes.find(scope);
  // The scope is missing if the controller closed meanwhile. A scope that was empty and still is
  // gets no notice.
  if (held == _scopes.end() || (before.empty() && held->second->all().empty())) co_return;
  drawPathChageInfo.notify(DrawPathChageInfo{scope, std::move(before), held->second->all(), EDrawPathChageType::replace});
}

DrawController::ScopeTurns& DrawController::_turnsOf(const QString& scope) {
  auto& turns = _turns[scope];
  if (!turns) turns = std::make_unique<ScopeTurns>();
  return *turns;
}

DrawControllerScopeStrokes* DrawController::_heldScope(const QString& scope, qint64 generation) {
  // A change that began in generation 3 gets nullptr once a reload has made it 4. The result is a
  // bare pointer, so callers must finish with it before they suspend again.
  if (_closed || generation != _loadGeneration) return nullptr;
  const auto found = _scopes.find(scope);
  return found != _scopes.end() ? found->second.get() : nullptr;
}

void DrawController::_startLoad(const QString& scope) {
  tk::detach(ensureLoadedAsync(scope), QStringLiteral("loading the strokes of ") + scope);
}

QCoro::Task<void> DrawController::_ensureLoadedInTurnAsync(QString scope) {
  // A reload during the load makes its answer stale: the load runs again.
  while (!_closed && !_scopes.contains(scope)) co_await _loadScopeAsync(scope);
}

QCoro::Task<qint64> DrawController::_loadForChangeAsync(QString scope) {
  co_await _ensureLoadedInTurnAsync(scope);
  if (_closed) throw StateError(QStringLiteral("笔迹存储已关闭，无法修改 ") + scope);
  co_return qint64{_loadGeneration};
}

QCoro::Task<void> DrawController::_loadScopeAsync(QString scope) {
  const qint64 generation = _loadGeneration;
  // Weak, so the callbacks handed to the loader do not keep the controller alive by themselves.
  std::weak_ptr<DrawController> weak = weak_from_this();
  StrokeRepository::LoadOptions options{
      .preferredPage = [weak, scope]() -> std::optional<qint64> {
        const auto store = weak.lock();
        return store ? store->_pageInView(scope) : std::nullopt;
      },
      .onPageReady =
          [weak, scope, generation](qint64 pageNumber, const DrawPathList& strokes) {
            if (const auto store = weak.lock()) store->_onPageReady(scope, generation, pageNumber, strokes);
          },
  };
  // Taken as an outcome rather than an exception, so the early pages can be cleared before the
  // error is raised.
  const auto outcome = co_await tk::awaitOutcome(_loader->loadAsync(_currentSet.id, scope, std::move(options)));
  DrawControllerScopeStrokes held;
  if (outcome) {
    _offerPageInView(scope, generation, outcome.value());
    // Sorted into a local object: getters go on using the snapshots and never meet a half-filled
    // scope.
    held = co_await _sortInTurnsAsync(outcome.value());
  }
  // Checked after both awaits, since a reload can slip into either. An outdated load leaves
  // quietly even if it failed, and it must not erase snapshots, which may no longer be its own.
  if (_loadGeneration != generation) co_return;
  // The early page belongs to a load that is over.
  _loadingPageSnapshots.erase(scope);
  if (!outcome) {
    // The early page has just been removed, so the painter has to draw again without it.
    repaintRequested.notify(scope);
    outcome.rethrowIfFailed();
  }
  if (_closed) co_return;
  const DrawPathList& loaded = outcome.value();
  // The old entries of this scope point at objects that are being replaced; the hidden ones among
  // the loaded strokes take their place.
  std::erase_if(_unVisablePaths, [&](const auto& stroke) { return stroke->filePathName == scope; });
  std::copy_if(loaded.begin(), loaded.end(), std::back_inserter(_unVisablePaths),
               [](const auto& stroke) { return !stroke->visable; });
  _scopes.insert_or_assign(scope, std::make_shared<DrawControllerScopeStrokes>(std::move(held)));
  // Listeners repaint at once: the loaded strokes must be in place.
  repaintRequested.notify(scope);
}

QCoro::Task<DrawControllerScopeStrokes> DrawController::_sortInTurnsAsync(DrawPathList strokes) {
  // Tens of thousands of strokes in one go would hold frames back.
  constexpr std::size_t strokesPerTurn = 1024;
  DrawControllerScopeStrokes held;
  for (std::size_t start = 0; start < strokes.size(); start += strokesPerTurn) {
    // Hands control back to the event loop between shares. 2500 strokes go in as 1024, 1024 and
    // 452 with two pauses, while up to 1024 go in without any.
    if (start > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto end = strokes.begin() + qsizetype(std::min(strokes.size(), start + strokesPerTurn));
    held.append(DrawPathList(strokes.begin() + qsizetype(start), end));
  }
  co_return held;
}

void DrawController::_onPageReady(const QString& scope, qint64 generation, qint64 pageNumber,
                                  const DrawPathList& strokes) {
  // A page can arrive after a reload or close; storing it then would paint strokes of a load that
  // no longer counts.
  if (_closed || _loadGeneration != generation) return;
  _loadingPageSnapshots[scope][pageNumber] = std::make_shared<const DrawPathList>(strokes);
  repaintRequested.notify(scope);
}

void DrawController::_offerPageInView(const QString& scope, qint64 generation, const DrawPathList& strokes) {
  const std::optional<qint64> page = _pageInView(scope);
  if (!page) return;
  const auto snapshots = _loadingPageSnapshots.find(scope);
  // The loader has already delivered this page, so filtering all strokes and repainting again
  // would gain nothing.
  if (snapshots != _loadingPageSnapshots.end() && snapshots->second.contains(*page)) return;
  DrawPathList onPage;
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(onPage),
               [&](const auto& stroke) { return stroke->pageNumber == *page; });
  if (!onPage.empty()) _onPageReady(scope, generation, *page, onPage);
}

void DrawController::_publish(const QString& scope, const StrokeRepository::WriteOutcome& written, DrawPathList oldPaths,
                              DrawPathList newPaths, EDrawPathChageType type) {
  drawPathChageInfo.notify(DrawPathChageInfo{scope, oldPaths, newPaths, type});
  // Looked up after the notice: if a listener started a reload, the scope is gone and the cache
  // refresh is skipped.
  const auto held = _scopes.find(scope);
  if (held == _scopes.end()) return;
  // The caches take the whole surface once a burst of writes is over, not
  // with every write; also when the store is gone by then.
  _loader->refresh(written, _currentSet.id, scope, oldPaths, newPaths, qint64(held->second->all().size()),
                   [strokes = held->second] { return strokes->all(); });
}

void DrawController::_removeUnVisable(const QSet<QString>& ids) {
  // Matches by id, not pointer. An entry left behind would keep a removed stroke alive and make
  // the next replaceUnVisable repaint for it.
  std::erase_if(_unVisablePaths, [&](const auto& stroke) { return ids.contains(stroke->id); });
}
