#pragma once

#include "pages/study/layer_drop_rule.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// One row of the layer list while a tile is dragged: an ordinary tile, the
// tile that started the drag (kept so that its drag goes on, taking no
// room), or the empty slot where the dragged layer lands.
struct LayerListEntry {
  enum class Type { layer, hiddenSource, placeholder };

  Type type = Type::layer;
  QString layerId;

  QString key() const { return type == Type::placeholder ? QStringLiteral("placeholder-") + layerId : layerId; }
  bool operator==(const LayerListEntry&) const = default;
};

namespace LayerPreviewEntries {

// The rows the list shows for the drop preview; ids top first.
std::vector<LayerListEntry> build(const QStringList& ids, const std::optional<QString>& draggedId,
                                  const LayerDropPreview& preview);
// The order the drop preview shows: the move applied for a move with a
// target, else the ids as they are.
QStringList previewOrder(const QStringList& ids, const QString& draggedId, const LayerDropPreview& preview);
// Rows numbered by key from 0, a hidden source taking the number of the
// row after it.
std::map<QString, int> visibleIndices(const std::vector<LayerListEntry>& entries);

}  // namespace LayerPreviewEntries
