/*
 * Works out where a dragged layer tile would land, from ids and numbers alone, without touching
 * widgets. previewLayout turns measured rows into an even grid, resolve picks a row of such a grid
 * and a mode for the drop, and orderedIds turns a before or after into a new order.
 */
#include "pages/study/layer_drop_rule.h"

#include <cmath>

namespace LayerDropRule {

std::map<QString, LayerRowLayout> previewLayout(const std::map<QString, LayerRowLayout>& measured,
                                                const QStringList& order) {
  std::optional<LayerRowLayout> reference;
  for (const QString& id : order) {
    const auto found = measured.find(id);
    if (found != measured.end() && (!reference || found->second.top < reference->top)) reference = found->second;
  }
  std::map<QString, LayerRowLayout> layout;
  if (!reference) return layout;
  for (qsizetype k = 0; k < order.size(); ++k) {
    if (!measured.contains(order[k])) continue;
    // The slot number counts unmeasured ids too: with a reference top of 10 and height of 60, slot
    // 2 starts at 10 + 2 * 68 = 146.
    layout[order[k]] = {reference->top + double(k) * (reference->height + rowGap), reference->height};
  }
  return layout;
}

LayerDropPreview resolve(const QString& draggedId, double draggedCenterY, const QStringList& order,
                         const std::map<QString, LayerRowLayout>& layout) {
  std::optional<LayerDropPreview> taken;
  double takenDistance = 0;
  for (const QString& id : order) {
    const auto row = layout.find(id);
    if (id == draggedId || row == layout.end() || row->second.height <= 0) continue;
    const double d = draggedCenterY - (row->second.top + row->second.height / 2);
    // A sixth of the height on either side of the centre makes the middle third the merge zone:
    // for a height of 60, offsets from -10 to 10 merge.
    const double zone = row->second.height / 6;
    const LayerDropMode mode = d > zone ? LayerDropMode::after : d < -zone ? LayerDropMode::before : LayerDropMode::merge;
    const double distance = std::abs(d);
    // A later row must be more than 8 nearer to win, so halfway between two rows the earlier one
    // stays, unless only the later one would merge.
    const bool closer = distance < takenDistance - preferenceTie;
    const bool preferred = std::abs(distance - takenDistance) <= preferenceTie && mode == LayerDropMode::merge &&
                           taken && taken->mode != LayerDropMode::merge;
    if (!taken || closer || preferred) {
      taken = LayerDropPreview{mode, id};
      takenDistance = distance;
    }
  }
  return taken.value_or(LayerDropPreview{});
}

std::optional<QStringList> orderedIds(const QStringList& ids, LayerDropMode mode, const QString& draggedId,
                                      const QString& targetId) {
  if (draggedId == targetId || !ids.contains(draggedId) || !ids.contains(targetId)) return std::nullopt;
  QStringList ordered = ids;
  ordered.removeOne(draggedId);
  // Looked up after the removal, so the index needs no shift: moving a after c in a, b, c leaves
  // b, c and inserts at 2.
  const qsizetype target = ordered.indexOf(targetId);
  ordered.insert(mode == LayerDropMode::before ? target : target + 1, draggedId);
  return ordered;
}

}  // namespace LayerDropRule
