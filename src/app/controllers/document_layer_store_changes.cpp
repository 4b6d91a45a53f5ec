/*
 * Carries out the changes to a scope's layers: add, rename, flags, reorder, delete, insert and
 * choice of the current layer. A change first waits for the scope's load, then works on copies,
 * writes them through the repository and finally replaces the list in _layers and raises
 * layerRevision. Because queries read _layers directly, they see the old state until the writes
 * are done. Deleting and inserting a snapshot are counterparts: the sortIndex kept in a deleted
 * layer tells where it goes back.
 */
#include "controllers/document_layer_store.h"

#include "database/db_helper.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <iterator>

namespace {

// The layer that becomes active when the one at index is deleted: the
// nearest unlocked one below it, else above it, else the top one.
const DocumentLayer* fallbackAfterDelete(const std::vector<DocumentLayer>& remaining, std::size_t index) {
  // After the erase, index holds the layer that was just below the deleted one. Deleting B from A,
  // B, C, D leaves A, C, D with index 1, so the search starts at C.
  for (std::size_t i = index; i < remaining.size(); ++i) {
    if (!remaining[i].isLocked) return &remaining[i];
  }
  // Tests i before lowering it, so the unsigned counter visits index - 1 down to 0 and stops
  // without wrapping. With index 0 the body never runs.
  for (std::size_t i = std::min(index, remaining.size()); i-- > 0;) {
    if (!remaining[i].isLocked) return &remaining[i];
  }
  return remaining.empty() ? nullptr : &remaining.front();
}

}  // namespace

// Changes.

void DocumentLayerStore::_publishChange(const QString& filePathName, bool refresh) {
  layerRevision.set(layerRevision.value() + 1);
  if (refresh && _collaborators.refreshDocument) _collaborators.refreshDocument(filePathName);
}

void DocumentLayerStore::_renumber(std::vector<DocumentLayer>& layers, const QString& keep) {
  const QDateTime now = QDateTime::currentDateTime();
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // The layer named by keep gets its new index but keeps its time. The others share one time,
    // taken before the loop.
    layers[i] = layers[i].copyWith(
        {.sortIndex = qint64(i), .lastUpdateTime = layers[i].id == keep ? layers[i].lastUpdateTime : now});
  }
}

QString DocumentLayerStore::_buildNextLayerName(const std::vector<DocumentLayer>& layers) {
  QSet<QString> names;
  for (const DocumentLayer& layer : layers) names.insert(layer.name);
  // Ends because names is finite. With 图层1 and 图层3 taken, n stops at 2 and gives 图层2; a gap left
  // by a deletion is filled first.
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("图层%1").arg(n);
    if (!names.contains(name)) return name;
  }
}

// Puts a new layer on top and makes it the current one. It gives nullopt when the scope has no
// list or a write fails.
QCoro::Task<std::optional<DocumentLayer>> DocumentLayerStore::addLayerAsync(QString filePathName) {
  auto self = shared_from_this();
  const auto* list = co_await _loadedListAsync(filePathName);
  if (!list) co_return std::nullopt;
  // Copied before the next wait: list points into _layers, and these values are what a failed
  // insert writes back.
  const std::vector<DocumentLayer> original = *list;
  std::vector<DocumentLayer> shifted;
  // Frees index 0 for the new layer: indices 0, 1 become 1, 2.
  for (const DocumentLayer& layer : *list) shifted.push_back(layer.copyWith({.sortIndex = layer.sortIndex + 1}));
  const DocumentLayer added{.id = _newLayerId(),
                            .studySetId = _currentSet.id,
                            .filePathName = filePathName,
                            .name = _buildNextLayerName(original),
                            .sortIndex = 0,
                            .isVisible = true,
                            .isLocked = false};
  if (!co_await _repos.updateListAsync(shifted)) co_return std::nullopt;
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.insertAsync(added, *database)) {
    // The shifted indices are already stored, so they are set back to match the list in memory,
    // which has not changed yet.
    co_await _repos.updateListAsync(original);
    co_return std::nullopt;
  }
  shifted.insert(shifted.begin(), added);
  _layers[filePathName] = shifted;
  // The list already holds the new layer here, so getCurrentLayer can resolve the id as soon as it
  // is set.
  co_await _activeLayerIds->setActiveLayerIdAsync(filePathName, added.id);
  _publishChange(filePathName, true);
  co_return added;
}

QCoro::Task<bool> DocumentLayerStore::_storeChangedLayerAsync(QString filePathName, DocumentLayer changed,
                                                             bool refresh) {
  auto self = shared_from_this();
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.updateAsync(changed, *database)) co_return false;
  // The list is looked up after the write and matched by id, since a pointer taken before the wait
  // might no longer be valid.
  auto& layers = _layers[filePathName];
  for (DocumentLayer& layer : layers) {
    if (layer.id == changed.id) layer = changed;
  }
  _publishChange(filePathName, refresh);
  co_return true;
}

QCoro::Task<bool> DocumentLayerStore::renameLayerAsync(QString filePathName, QString layerId, QString name) {
  auto self = shared_from_this();
  co_await ensureLayersLoadedAsync(filePathName);
  const DocumentLayer* layer = _find(filePathName, layerId);
  const QString trimmed = name.trimmed();
  // An unchanged name returns false, not true, and so do a locked layer and a name of blanks only.
  // A name that another layer bears is accepted.
  if (!layer || layer->isLocked || trimmed.isEmpty() || trimmed == layer->name) co_return false;
  co_return co_await _storeChangedLayerAsync(
      filePathName, layer->copyWith({.name = trimmed, .lastUpdateTime = QDateTime::currentDateTime()}), false);
}

QCoro::Task<bool> DocumentLayerStore::setLayerVisibleAsync(QString filePathName, QString layerId, bool visible) {
  return _setLayerFlagAsync(std::move(filePathName), std::move(layerId), &DocumentLayer::isVisible, visible);
}

QCoro::Task<bool> DocumentLayerStore::setLayerLockedAsync(QString filePathName, QString layerId, bool locked) {
  return _setLayerFlagAsync(std::move(filePathName), std::move(layerId), &DocumentLayer::isLocked, locked);
}

// Neither flag looks at the other: a locked layer can be hidden, a hidden
// one locked.
QCoro::Task<bool> DocumentLayerStore::_setLayerFlagAsync(QString filePathName, QString layerId,
                                                         bool DocumentLayer::*flag, bool value) {
  auto self = shared_from_this();
  co_await ensureLayersLoadedAsync(filePathName);
  const DocumentLayer* layer = _find(filePathName, layerId);
  if (!layer) co_return false;
  // The flag already has the value: success without a write or a new revision.
  if (layer->*flag == value) co_return true;
  // Works on a copy, so the list keeps the old flag if the write fails.
  DocumentLayer changed = layer->copyWith({.lastUpdateTime = QDateTime::currentDateTime()});
  changed.*flag = value;
  co_return co_await _storeChangedLayerAsync(filePathName, changed, true);
}

QCoro::Task<bool> DocumentLayerStore::reorderLayersAsync(QString filePathName, QStringList layerIds) {
  auto self = shared_from_this();
  const auto* list = co_await _loadedListAsync(filePathName);
  // Equal length and no repeated id, together with the lookup of each id below, make layerIds a
  // permutation of the list. For A, B, C the input A, A, C has two distinct ids against three and
  // is refused.
  if (!list || qsizetype(list->size()) != layerIds.size() || QSet(layerIds.begin(), layerIds.end()).size() != layerIds.size()) {
    co_return false;
  }
  const QStringList current = [&] {
    QStringList ids;
    for (const DocumentLayer& layer : *list) ids << layer.id;
    return ids;
  }();
  // The same order again rewrites nothing.
  if (current == layerIds) co_return true;
  std::vector<DocumentLayer> reordered;
  for (const QString& id : layerIds) {
    const DocumentLayer* layer = _find(filePathName, id);
    if (!layer) co_return false;
    reordered.push_back(*layer);
  }
  _renumber(reordered);
  if (!co_await _repos.updateListAsync(reordered)) co_return false;
  _layers[filePathName] = reordered;
  _publishChange(filePathName, true);
  co_return true;
}

// Locked and hidden layers may become current; getCurrentLayerEditGuard then reports why they
// cannot be edited. The canvas is not repainted, only the revision rises.
QCoro::Task<bool> DocumentLayerStore::setCurrentLayerAsync(QString filePathName, QString layerId) {
  auto self = shared_from_this();
  co_await ensureLayersLoadedAsync(filePathName);
  if (!_find(filePathName, layerId)) co_return false;
  const bool stored = co_await _activeLayerIds->setActiveLayerIdAsync(filePathName, layerId);
  if (stored) layerRevision.set(layerRevision.value() + 1);
  co_return stored;
}

QCoro::Task<bool> DocumentLayerStore::deleteLayerSnapshotAsync(QString filePathName, QString layerId) {
  auto self = shared_from_this();
  const auto* list = co_await _loadedListAsync(filePathName);
  const DocumentLayer* layer = list ? _find(filePathName, layerId) : nullptr;
  // Refuses to delete the last layer, which also ensures that remaining is not empty when a
  // fallback is picked.
  if (!layer || list->size() < 2) co_return false;
  // The copy and the index are taken now because layer points into the live list. The copy serves
  // to restore the row if the renumbering fails.
  const DocumentLayer deleted = *layer;
  const std::size_t index = std::size_t(layer - list->data());
  std::vector<DocumentLayer> remaining = *list;
  remaining.erase(remaining.begin() + qsizetype(index));
  _renumber(remaining);
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.deleteAsync(deleted.id, *database)) co_return false;
  if (!co_await _repos.updateListAsync(remaining)) {
    co_await _repos.insertAsync(deleted, *database);
    co_return false;
  }
  _layers[filePathName] = remaining;
  // The active layer moves only if it was the deleted one. The test still works after the list was
  // replaced because it compares stored ids.
  if (isCurrentLayer(filePathName, deleted.id)) {
    co_await _activeLayerIds->setActiveLayerIdAsync(filePathName, fallbackAfterDelete(remaining, index)->id);
  }
  _publishChange(filePathName, true);
  co_return true;
}

QCoro::Task<bool> DocumentLayerStore::insertLayerSnapshotAsync(QString filePathName, DocumentLayer layer) {
  auto self = shared_from_this();
  co_await ensureLayersLoadedAsync(filePathName);
  std::vector<DocumentLayer> layers = getLayers(filePathName);
  // Keeps the position inside the list: sortIndex 5 with two layers gives 2, the bottom. Beyond
  // the range the iterator below would be invalid.
  const qint64 at = std::clamp<qint64>(layer.sortIndex, 0, qint64(layers.size()));
  layers.insert(layers.begin() + at, layer);
  // The returning layer keeps its own update time; the layers around it get a new one.
  _renumber(layers, layer.id);
  std::vector<DocumentLayer> others;
  // The new row is written by its own insert, so the list update covers only the layers that were
  // there before.
  std::copy_if(layers.begin(), layers.end(), std::back_inserter(others),
               [&](const DocumentLayer& l) { return l.id != layer.id; });
  const auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.insertAsync(layer, *database)) co_return false;
  if (!co_await _repos.updateListAsync(others)) {
    // Takes the inserted row out again, so that storage matches the unchanged list.
    co_await _repos.deleteAsync(layer.id, *database);
    co_return false;
  }
  _layers[filePathName] = layers;
  _publishChange(filePathName, true);
  co_return true;
}

// A count, since one scope can be registered more than once. A new key starts at 0 and becomes 1.
void DocumentLayerStore::registerActiveCanvasScope(const QString& filePathName) { ++_activeCanvasScopes[filePathName]; }

void DocumentLayerStore::unregisterActiveCanvasScope(const QString& filePathName) {
  const auto found = _activeCanvasScopes.find(filePathName);
  if (found == _activeCanvasScopes.end()) return;
  // The last unregistration erases the key instead of leaving a 0, because reloadAsync goes by the
  // keys alone. An unknown scope is ignored above.
  if (found->second > 1) {
    --found->second;
  } else {
    _activeCanvasScopes.erase(found);
  }
}
