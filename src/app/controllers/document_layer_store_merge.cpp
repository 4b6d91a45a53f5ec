/*
 * Merges a layer into the one below it. The content moves first: strokes, objects and tapes get
 * the target's layer id and new times that place them after what the target holds. Only then is
 * the emptied layer deleted and the rest renumbered, and at last memory changes. If a step fails,
 * the steps before it are undone by writing the earlier copies back.
 */
#include "controllers/document_layer_store.h"

#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/tape_controller.h"
#include "database/db_helper.h"

#include <algorithm>

namespace {

enum class ItemKind { path, object, tape };

// One item of the layer being merged: where it sits and when it changed.
struct MergedItem {
  ItemKind kind;
  // Position within the vector of its own kind, not within the combined list.
  std::size_t index;
  QDateTime time;
};

std::vector<MergedItem> itemsByTime(const DocumentLayerObjects& objects) {
  std::vector<MergedItem> items;
  for (std::size_t i = 0; i < objects.strokes.size(); ++i) {
    items.push_back({ItemKind::path, i, objects.strokes[i].lastUpdateTime});
  }
  for (std::size_t i = 0; i < objects.objects.size(); ++i) {
    items.push_back({ItemKind::object, i, objects.objects[i].lastUpdateTime});
  }
  for (std::size_t i = 0; i < objects.tapes.size(); ++i) {
    items.push_back({ItemKind::tape, i, objects.tapes[i].lastUpdateTime});
  }
  // Stable, so items with equal times stay in the order added: strokes, then objects, then tapes.
  std::stable_sort(items.begin(), items.end(), [](const MergedItem& a, const MergedItem& b) { return a.time < b.time; });
  return items;
}

// The latest change among the target's items; now when it holds none.
QDateTime baseTimeOf(const DocumentLayerObjects& target) {
  std::optional<QDateTime> latest;
  // The items come in ascending order, so the last one assigned is the latest.
  for (const MergedItem& item : itemsByTime(target)) latest = item.time;
  return latest.value_or(QDateTime::currentDateTime());
}

// The source's items moved onto the target layer, after every item of it
// and in their own order of change.
DocumentLayerObjects movedOnto(const DocumentLayerObjects& source, const QString& targetId, const QDateTime& base) {
  DocumentLayerObjects moved;
  // Every item is copied in its original order, so an index taken from source also fits moved. The
  // base time is only a placeholder, replaced below.
  for (const DrawPath& stroke : source.strokes) moved.strokes.push_back(stroke.copyWith({.layerId = targetId, .lastUpdateTime = base}));
  for (TextOrPictureInfo object : source.objects) {
    object.layerId = targetId;
    object.lastUpdateTime = base;
    moved.objects.push_back(object);
  }
  for (const Tape& tape : source.tapes) moved.tapes.push_back(tape.copyWith({.layerId = targetId, .lastUpdateTime = base}));
  // Sorted by the times in source, as those in moved are all equal by now.
  const std::vector<MergedItem> items = itemsByTime(source);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Starts at 1 so that even the first item is later than base: with base at 1000 ms three items
    // get 1001, 1002 and 1003.
    const QDateTime time = base.addMSecs(qint64(i) + 1);
    switch (items[i].kind) {
      case ItemKind::path:
        moved.strokes[items[i].index] = moved.strokes[items[i].index].copyWith({.lastUpdateTime = time});
        break;
      case ItemKind::object:
        moved.objects[items[i].index].lastUpdateTime = time;
        break;
      case ItemKind::tape:
        moved.tapes[items[i].index] = moved.tapes[items[i].index].copyWith({.lastUpdateTime = time});
        break;
    }
  }
  return moved;
}

DrawPathList sharedStrokes(const std::vector<DrawPath>& strokes) {
  DrawPathList list;
  // Each stroke is copied into an object of its own, so the store shares none with the caller's
  // snapshot.
  for (const DrawPath& stroke : strokes) list.push_back(std::make_shared<DrawPath>(stroke));
  return list;
}

}  // namespace

// Writes moved kind by kind and, when one fails, writes original back for the kinds already done.
// Both arguments are references, so the caller must keep them alive until the task ends.
QCoro::Task<bool> DocumentLayerStore::_moveContentAsync(const QString& filePathName, const DocumentLayerObjects& moved,
                                                        const DocumentLayerObjects& original) {
  auto self = shared_from_this();
  const auto strokes = _collaborators.drawController();
  const auto objects = _collaborators.drawObjectController();
  const auto tapes = _collaborators.tapeController();
  // The test for emptiness also covers a store that was absent when the items were collected: it
  // gave none, so its null pointer is not used.
  if (!moved.strokes.empty() && !co_await strokes->updatePathAsync(filePathName, sharedStrokes(moved.strokes))) {
    co_return false;
  }
  if (!moved.objects.empty() && !co_await objects->updateDrawObjectsAsync(moved.objects)) {
    if (!moved.strokes.empty()) co_await strokes->updatePathAsync(filePathName, sharedStrokes(original.strokes));
    co_return false;
  }
  if (!moved.tapes.empty() && !co_await tapes->updateTapesAsync(moved.tapes)) {
    if (!moved.strokes.empty()) co_await strokes->updatePathAsync(filePathName, sharedStrokes(original.strokes));
    if (!moved.objects.empty()) co_await objects->updateDrawObjectsAsync(original.objects);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> DocumentLayerStore::mergeLayerDownAsync(QString filePathName, QString layerId) {
  auto self = shared_from_this();
  const auto* list = co_await _loadedListAsync(filePathName);
  const auto target = list ? getMergeTarget(filePathName, layerId) : std::nullopt;
  if (!target || !canMergeLayerDown(filePathName, layerId)) co_return false;
  // getLayerObjects sees only strokes already loaded. Without this wait, unloaded ones would keep
  // the id of the deleted layer.
  if (const auto strokes = _collaborators.drawController()) co_await strokes->ensureLoadedAsync(filePathName);
  const DocumentLayer source = *_find(filePathName, layerId);
  const DocumentLayerObjects sourceObjects = getLayerObjects(filePathName, layerId);
  const DocumentLayerObjects moved =
      movedOnto(sourceObjects, target->id, baseTimeOf(getLayerObjects(filePathName, target->id)));
  // Moved before the layer is deleted, so that no item refers to a missing layer in between.
  if (!co_await _moveContentAsync(filePathName, moved, sourceObjects)) co_return false;

  // Read again, because list was taken before several waits.
  std::vector<DocumentLayer> remaining = getLayers(filePathName);
  std::erase_if(remaining, [&](const DocumentLayer& l) { return l.id == layerId; });
  _renumber(remaining);
  const auto database = co_await DBHelper::instance().database();
  const bool deleted = co_await _repos.deleteAsync(layerId, *database);
  if (!deleted || !co_await _repos.updateListAsync(remaining)) {
    // The row goes back only if it was really deleted; the failure may have been the deletion
    // itself.
    if (deleted) co_await _repos.insertAsync(source, *database);
    // The same move with its arguments swapped: the source's copies are written, and moved is what
    // a failure would restore.
    co_await _moveContentAsync(filePathName, sourceObjects, moved);
    co_return false;
  }
  _layers[filePathName] = remaining;
  // The target becomes current whichever layer was so before. Merging B in A, B, C leaves A, C
  // with C current.
  co_await _activeLayerIds->setActiveLayerIdAsync(filePathName, target->id);
  _publishChange(filePathName, true);
  co_return true;
}
