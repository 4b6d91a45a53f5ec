/*
 * Keeps the ordered layers of each canvas scope in memory, answers queries about them and fills
 * the lists from the database. Queries read only what is loaded: a scope without a list reads as
 * having no layers and starts no load. Loads of one scope meet in ensureLayersLoadedAsync, where
 * concurrent callers share one running load. A load sorts and numbers the list, creates a first
 * layer when asked to, and sees to it that the stored active id names a layer that exists. Each
 * load ends by raising layerRevision.
 */
#include "controllers/document_layer_store.h"

#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/tape_controller.h"
#include "database/db_helper.h"
#include "database/repos/study_document_repos.h"
#include "toolkit/async/detach.h"
#include "base/registered_controller.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

// Scopes with this prefix get a default layer id derived from the scope instead of a random one.
const QString kMindMapPrefix = QStringLiteral("mindmap::");
// Lets getLayers return a reference even when the scope has no list.
const std::vector<DocumentLayer> kNoLayers;

template <typename T>
std::function<std::shared_ptr<T>()> registered() {
  // The lookup runs at each call, so a controller registered after the store was built is still
  // found.
  return [] { return registeredController<T>(); };
}

// Topmost unlocked layer, else the top one, so null means an empty list. With A locked above B and
// C it gives B. The pointer goes into the given vector and lives no longer than its elements.
const DocumentLayer* firstEditable(const std::vector<DocumentLayer>& layers) {
  const auto found = std::find_if(layers.begin(), layers.end(), [](const DocumentLayer& l) { return !l.isLocked; });
  if (found != layers.end()) return &*found;
  return layers.empty() ? nullptr : &layers.front();
}

}  // namespace

// The lambdas hold no reference to studySet: only its id is copied into them, so they may outlive
// the argument.
DocumentLayerStore::Collaborators DocumentLayerStore::Collaborators::fromContainer(const StudySet& studySet) {
  return {.drawController = registered<DrawController>(),
          .drawObjectController = registered<DrawObjectController>(),
          .tapeController = registered<TapeController>(),
          .documents = [studySetId = studySet.id]() -> QCoro::Task<std::vector<StudyDocument>> {
            // The workspace's list is empty until its first load ends.
            if (const auto documents = registeredController<DocumentController>()) {
              co_await documents->initAsync();
              co_return documents->documents();
            }
            // Without a registered controller the list is read straight from the database.
            co_return co_await StudyDocumentRepos().getListAsync(studySetId);
          },
          .refreshDocument =
              [](const QString& filePathName) {
                if (const auto documents = registeredController<DocumentController>()) documents->refreshDocument(filePathName);
              }};
}

// studySet is passed on as a copy because fromContainer reads it in the same argument list, where
// the order of evaluation is not fixed. Moving it could leave fromContainer an emptied set.
DocumentLayerStore::DocumentLayerStore(StudySet studySet)
    : DocumentLayerStore(studySet, Collaborators::fromContainer(studySet)) {}

// The active ids are built from _currentSet, not from the parameter, which has been moved from by
// then. This relies on _currentSet being declared before _activeLayerIds.
DocumentLayerStore::DocumentLayerStore(StudySet studySet, Collaborators collaborators)
    : _currentSet(std::move(studySet)),
      _collaborators(std::move(collaborators)),
      _activeLayerIds(std::make_shared<DocumentActiveLayerIds>(_currentSet.id)) {}

// Call it once a shared_ptr owns the store: the coroutine starts with shared_from_this, which
// throws without an owner, as it would inside the constructor.
void DocumentLayerStore::onInit() { tk::detach(loadCurrentDocumentsAsync(), QStringLiteral("loading the layers")); }

QCoro::Task<> DocumentLayerStore::loadCurrentDocumentsAsync() {
  auto self = shared_from_this();
  const std::vector<StudyDocument> documents = co_await _collaborators.documents();
  QSet<QString> seen;
  // Scopes load one after the other, each path once even if several documents share it. A load
  // that throws ends the loop and reaches the caller.
  for (const StudyDocument& document : documents) {
    if (seen.contains(document.filePathName)) continue;
    seen.insert(document.filePathName);
    co_await self->ensureLayersLoadedAsync(document.filePathName);
  }
}

// Queries.

const std::vector<DocumentLayer>& DocumentLayerStore::getLayers(const QString& filePathName) const {
  // Uses find, not the index operator, because a key in _layers means "loaded" to
  // ensureLayersLoadedAsync. A query that created an empty entry would suppress the load.
  const auto found = _layers.find(filePathName);
  return found == _layers.end() ? kNoLayers : found->second;
}

std::vector<DocumentLayer> DocumentLayerStore::getLayersForPaint(const QString& filePathName) const {
  const auto& layers = getLayers(filePathName);
  // Reversed so that the top layer is painted last, over the others: top, middle, bottom becomes
  // bottom, middle, top.
  return {layers.rbegin(), layers.rend()};
}

// The pointer goes into the list held in _layers and dangles once that list is replaced, so do not
// keep it across a co_await that may change layers.
const DocumentLayer* DocumentLayerStore::_find(const QString& filePathName, const QString& layerId) const {
  const auto& layers = getLayers(filePathName);
  const auto found = std::find_if(layers.begin(), layers.end(), [&](const DocumentLayer& l) { return l.id == layerId; });
  return found == layers.end() ? nullptr : &*found;
}

std::optional<DocumentLayer> DocumentLayerStore::getLayerById(const QString& filePathName,
                                                              const QString& layerId) const {
  const DocumentLayer* layer = _find(filePathName, layerId);
  return layer ? std::optional(*layer) : std::nullopt;
}

// For callers that know only the layer id. It searches the loaded scopes one by one.
const DocumentLayer* DocumentLayerStore::_findAnywhere(const QString& layerId) const {
  for (const auto& [scope, layers] : _layers) {
    if (const DocumentLayer* layer = _find(scope, layerId)) return layer;
  }
  return nullptr;
}

bool DocumentLayerStore::isLayerVisible(const QString& layerId) const {
  const DocumentLayer* layer = _findAnywhere(layerId);
  // An id found in no loaded list counts as visible, so content is not hidden for want of its
  // layer.
  return !layer || layer->isVisible;
}

bool DocumentLayerStore::isLayerLocked(const QString& layerId) const {
  const DocumentLayer* layer = _findAnywhere(layerId);
  // An unknown id counts as unlocked.
  return layer && layer->isLocked;
}

// Compares with the stored active id only. Without one the answer is false, even for the layer
// that getCurrentLayer would fall back to.
bool DocumentLayerStore::isCurrentLayer(const QString& filePathName, const QString& layerId) const {
  return _activeLayerIds->getActiveLayerId(filePathName) == layerId;
}

std::optional<DocumentLayer> DocumentLayerStore::getCurrentLayer(const QString& filePathName) const {
  const auto& layers = getLayers(filePathName);
  // A stored id may name a layer no longer in the list; then the fallback applies as if none were
  // stored.
  if (const auto active = _activeLayerIds->getActiveLayerId(filePathName)) {
    if (const DocumentLayer* layer = _find(filePathName, *active)) return *layer;
  }
  const DocumentLayer* fallback = firstEditable(layers);
  return fallback ? std::optional(*fallback) : std::nullopt;
}

CurrentLayerEditGuard DocumentLayerStore::getCurrentLayerEditGuard(const QString& filePathName) const {
  const auto current = getCurrentLayer(filePathName);
  if (!current) return {};
  // Hidden is tested before locked, so a layer that is both reports hidden.
  if (!current->isVisible) {
    return {current->id, CurrentLayerEditState::hidden, QStringLiteral("当前图层已被隐藏")};
  }
  if (!current->isLocked) return {current->id, CurrentLayerEditState::ready, std::nullopt};
  return {current->id, CurrentLayerEditState::locked, QStringLiteral("当前图层已锁定")};
}

// Gives an id only in the ready state. Otherwise it shows the guard's message, if there is one, so
// calling it can have a visible effect.
std::optional<QString> DocumentLayerStore::requireWritableLayerId(const QString& filePathName) {
  const CurrentLayerEditGuard guard = getCurrentLayerEditGuard(filePathName);
  if (guard.state == CurrentLayerEditState::ready) return guard.layerId;
  if (guard.message) showInteractionHint(*guard.message);
  return std::nullopt;
}

bool DocumentLayerStore::canDeleteLayer(const QString& filePathName, const QString& layerId) const {
  // One layer must remain, hence at least two before the deletion.
  return getLayers(filePathName).size() >= 2 && _find(filePathName, layerId);
}

std::optional<DocumentLayer> DocumentLayerStore::getMergeTarget(const QString& filePathName,
                                                               const QString& layerId) const {
  const auto& layers = getLayers(filePathName);
  const DocumentLayer* layer = _find(filePathName, layerId);
  if (!layer) return std::nullopt;
  // Position from the pointer offset, which works because _find searches this same vector. In A,
  // B, C the layer B has offset 1, so below is 2 and the target is C; for C it is 3, past the end,
  // and there is no target.
  const std::size_t below = std::size_t(layer - layers.data()) + 1;
  return below < layers.size() ? std::optional(layers[below]) : std::nullopt;
}

bool DocumentLayerStore::canMergeLayerDown(const QString& filePathName, const QString& layerId) const {
  const DocumentLayer* layer = _find(filePathName, layerId);
  const auto target = getMergeTarget(filePathName, layerId);
  // Both layers must be unlocked, as both change. Visibility plays no part.
  return layer && !layer->isLocked && target && !target->isLocked;
}

// Collects the layer's strokes, objects and tapes by comparing layer ids. An absent store adds
// nothing.
DocumentLayerObjects DocumentLayerStore::getLayerObjects(const QString& filePathName, const QString& layerId) const {
  DocumentLayerObjects objects;
  if (const auto strokes = _collaborators.drawController()) {
    for (const auto& stroke : strokes->getDocumentDrawPath(filePathName)) {
      if (stroke->layerId == layerId) objects.strokes.push_back(stroke->copyWith());
    }
  }
  if (const auto drawObjects = _collaborators.drawObjectController()) {
    for (const auto& object : drawObjects->getDocumentDrawInfo(filePathName)) {
      if (object->textOrPictureInfo.layerId == layerId) objects.objects.push_back(object->textOrPictureInfo);
    }
  }
  if (const auto tapes = _collaborators.tapeController()) {
    for (auto& tape : tapes->getDocumentTapes(filePathName)) {
      if (tape.layerId == layerId) objects.tapes.push_back(std::move(tape));
    }
  }
  return objects;
}

QString DocumentLayerStore::_newLayerId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Loading.

DocumentLayer DocumentLayerStore::_buildDefaultLayer(const QString& filePathName) const {
  // A mind map scope gets the same id each time: "mindmap::42" gives "mindmap-layer::42".
  const QString id = filePathName.startsWith(kMindMapPrefix)
                         ? QStringLiteral("mindmap-layer::") + filePathName.mid(kMindMapPrefix.size())
                         : _newLayerId();
  return {.id = id,
          .studySetId = _currentSet.id,
          .filePathName = filePathName,
          .name = QStringLiteral("图层1"),
          .sortIndex = 0,
          .isVisible = true,
          .isLocked = false};
}

QCoro::Task<> DocumentLayerStore::_loadDocumentLayersAsync(QString filePathName, bool createDefault) {
  auto self = shared_from_this();
  // Must come before the check of the active id below, which reads what this loads.
  co_await _activeLayerIds->loadAsync();
  std::vector<DocumentLayer> layers = co_await _repos.getListAsync(_currentSet.id, filePathName);
  // With createDefault false an empty scope stays without an entry in _layers and nothing is
  // inserted.
  if (layers.empty() && createDefault) {
    const DocumentLayer layer = _buildDefaultLayer(filePathName);
    const auto database = co_await DBHelper::instance().database();
    co_await _repos.insertAsync(layer, *database);
    layers = {layer};
  }
  if (!layers.empty()) {
    // Stable, so layers with equal indices keep the order in which the repository gave them.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const DocumentLayer& a, const DocumentLayer& b) { return a.sortIndex < b.sortIndex; });
    // Closes gaps in memory only: stored indices 0, 2, 5 become 0, 1, 2. Later code relies on
    // sortIndex being the position.
    for (std::size_t i = 0; i < layers.size(); ++i) layers[i].sortIndex = qint64(i);
    _layers[filePathName] = layers;
    const auto active = _activeLayerIds->getActiveLayerId(filePathName);
    // _find reads _layers, so the list has to be stored before this test. The fallback is never
    // null here because layers is not empty.
    if (!active || !_find(filePathName, *active)) {
      co_await _activeLayerIds->setActiveLayerIdAsync(filePathName, firstEditable(layers)->id);
    }
  }
  layerRevision.set(layerRevision.value() + 1);
}

QCoro::Task<> DocumentLayerStore::ensureLayersLoadedAsync(QString filePathName) {
  if (_layers.contains(filePathName)) co_return;
  auto self = shared_from_this();
  auto flight = _loading.find(filePathName);
  if (flight == _loading.end()) {
    // Tells this load from a later one of the same scope, which can exist once reloadAsync has
    // cleared _loading.
    const quint64 serial = ++_loadSerial;
    // Captures nothing and takes all it needs as parameters: those are copied into the coroutine
    // frame, while captures would die with the closure when this block ends.
    auto load = [](std::shared_ptr<DocumentLayerStore> store, QString key, quint64 serial) -> QCoro::Task<> {
      auto forget = [&] {
        const auto registered = store->_loading.find(key);
        // Only the load's own entry is removed. An older load that ends late must not drop a newer
        // one.
        if (registered != store->_loading.end() && registered->second.first == serial) store->_loading.erase(registered);
      };
      try {
        co_await store->_loadDocumentLayersAsync(key, true);
      } catch (...) {
        forget();
        throw;
      }
      forget();
    };
    flight = _loading.emplace(filePathName, std::pair(serial, tk::SharedTask<void>(load(self, filePathName, serial))))
                 .first;
  }
  // A copy, because the map entry can be erased while this waits.
  const tk::SharedTask<void> running = flight->second.second;
  co_await running;
}

QCoro::Task<> DocumentLayerStore::reloadAsync() {
  auto self = shared_from_this();
  std::vector<QString> canvasScopes;
  QSet<QString> documentKeys;
  const std::vector<StudyDocument> documents = co_await _collaborators.documents();
  for (const StudyDocument& document : documents) documentKeys.insert(document.filePathName);
  // Open canvases that are no document of the set, which loadCurrentDocumentsAsync would not load
  // again.
  for (const auto& [scope, count] : _activeCanvasScopes) {
    if (!documentKeys.contains(scope)) canvasScopes.push_back(scope);
  }
  // Both maps must be emptied first: a remaining list would make ensureLayersLoadedAsync return at
  // once, and a remaining flight would be joined instead of reading anew. This comes after the
  // documents were fetched, so a failure there leaves the old lists in place.
  _layers.clear();
  _loading.clear();
  co_await loadCurrentDocumentsAsync();
  // Passes false, so reloading a canvas scope that has no stored layers does not create one.
  for (const QString& scope : canvasScopes) co_await _loadDocumentLayersAsync(scope, false);
  layerRevision.set(layerRevision.value() + 1);
}

QCoro::Task<const std::vector<DocumentLayer>*> DocumentLayerStore::_loadedListAsync(QString filePathName) {
  co_await ensureLayersLoadedAsync(filePathName);
  const auto found = _layers.find(filePathName);
  // The pointer goes into _layers; callers copy what they need before they wait for a write.
  co_return found == _layers.end() || found->second.empty() ? nullptr : &found->second;
}

