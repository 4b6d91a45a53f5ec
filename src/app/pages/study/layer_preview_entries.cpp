/*
 * Turns a list of layer ids and a drop preview into the rows to show during a drag. build uses
 * previewOrder for the landing order and adds the hidden source row, and visibleIndices then
 * numbers the result, so that two previews can be compared by key.
 */
#include "pages/study/layer_preview_entries.h"

namespace {

bool isMove(const LayerDropPreview& preview) {
  return preview.targetId && (preview.mode == LayerDropMode::before || preview.mode == LayerDropMode::after);
}

}  // namespace

namespace LayerPreviewEntries {

QStringList previewOrder(const QStringList& ids, const QString& draggedId, const LayerDropPreview& preview) {
  if (!isMove(preview)) return ids;
  // A target that is missing or is the dragged id itself leaves the order unchanged.
  return LayerDropRule::orderedIds(ids, preview.mode, draggedId, *preview.targetId).value_or(ids);
}

std::vector<LayerListEntry> build(const QStringList& ids, const std::optional<QString>& draggedId,
                                  const LayerDropPreview& preview) {
  using Type = LayerListEntry::Type;
  std::vector<LayerListEntry> entries;
  if (!draggedId || !ids.contains(*draggedId)) {
    for (const QString& id : ids) entries.push_back({Type::layer, id});
    return entries;
  }
  const QString& dragged = *draggedId;
  if (!isMove(preview)) {
    for (const QString& id : ids) {
      if (id != dragged) {
        entries.push_back({Type::layer, id});
        continue;
      }
      // Without a move the empty slot stays where the tile was, right after its hidden source.
      entries.push_back({Type::hiddenSource, id});
      entries.push_back({Type::placeholder, id});
    }
    return entries;
  }
  const qsizetype draggedIndex = ids.indexOf(dragged);
  qsizetype placed = 0;
  bool sourcePlaced = false;
  for (const QString& id : previewOrder(ids, dragged, preview)) {
    // The hidden source keeps its original index while the placeholder moves. Dragging a after c
    // in a, b, c gives hidden a, b, c, placeholder a; dragging c before a gives placeholder c, a,
    // hidden c, b.
    if (!sourcePlaced && placed == draggedIndex) {
      entries.push_back({Type::hiddenSource, dragged});
      sourcePlaced = true;
    }
    entries.push_back({id == dragged ? Type::placeholder : Type::layer, id});
    ++placed;
  }
  if (!sourcePlaced) entries.push_back({Type::hiddenSource, dragged});
  return entries;
}

std::map<QString, int> visibleIndices(const std::vector<LayerListEntry>& entries) {
  std::map<QString, int> indices;
  std::vector<QString> waiting;
  int next = 0;
  for (const LayerListEntry& entry : entries) {
    if (entry.type == LayerListEntry::Type::hiddenSource) {
      waiting.push_back(entry.key());
      continue;
    }
    // Hidden rows don't advance the count: hidden a, b, c, placeholder a are numbered 0, 0, 1, 2.
    for (const QString& key : waiting) indices[key] = next;
    waiting.clear();
    indices[entry.key()] = next++;
  }
  // A hidden source at the end has no row after it and takes the number of visible rows.
  for (const QString& key : waiting) indices[key] = next;
  return indices;
}

}  // namespace LayerPreviewEntries
