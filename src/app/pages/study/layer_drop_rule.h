#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// Where a dragged layer tile would land.
enum class LayerDropMode { none, before, after, merge };

// The screen rows of the layer tiles: top and height, by layer id.
struct LayerRowLayout {
  double top = 0;
  double height = 0;
};

struct LayerDropPreview {
  LayerDropMode mode = LayerDropMode::none;
  std::optional<QString> targetId;

  bool operator==(const LayerDropPreview&) const = default;
};

// The drop rule of the layer list, as plain functions: rows are compared
// against evenly spaced virtual rows in the previewed order, so the rule
// stays stable while tiles slide.
namespace LayerDropRule {

inline constexpr double rowGap = 8;
inline constexpr double preferenceTie = 8;

// Evenly spaced rows in the given order, from the measured row with the
// smallest top; ids without a measurement keep their slot but get no row.
std::map<QString, LayerRowLayout> previewLayout(const std::map<QString, LayerRowLayout>& measured,
                                                const QStringList& order);
// The nearest row to the dragged tile's centre, a merge preferred within
// the tie distance; none when no other row has a layout.
LayerDropPreview resolve(const QString& draggedId, double draggedCenterY, const QStringList& order,
                         const std::map<QString, LayerRowLayout>& layout);
// The ids with the dragged one put before or after the target; none when
// either is missing or the target is the dragged one.
std::optional<QStringList> orderedIds(const QStringList& ids, LayerDropMode mode, const QString& draggedId,
                                      const QString& targetId);

}  // namespace LayerDropRule
