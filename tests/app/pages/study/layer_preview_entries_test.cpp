/*
 * Checks how layer ids and a drag preview become the entries of a layer list, and how those
 * entries are numbered. Built entries are flattened to strings and compared with literal lists, so
 * a change in order or kind shows up directly.
 */
#include "pages/study/layer_preview_entries.h"

#include <gtest/gtest.h>

namespace {

using Type = LayerListEntry::Type;

QStringList keysOf(const std::vector<LayerListEntry>& entries) {
  QStringList keys;
  for (const LayerListEntry& entry : entries)
    keys << (entry.type == Type::hiddenSource ? "(" + entry.layerId + ")" : entry.key());
  return keys;
}

TEST(LayerPreviewEntriesTest, TheDraggedLayerLeavesItsSourceInItsOldPlaceAndItsSlotWhereItLands) {
  const QStringList ids{"a", "b", "c", "d"};
  struct Case {
    const char* dragged;
    LayerDropPreview preview;
    QStringList keys;
  };
  // With merge or no drop mode the placeholder stays right behind its hidden source. An id outside
  // the list, like "x", adds neither entry.
  const Case cases[] = {
      {"b", {LayerDropMode::after, "c"}, {"a", "(b)", "c", "placeholder-b", "d"}},
      {"a", {LayerDropMode::after, "d"}, {"(a)", "b", "c", "d", "placeholder-a"}},
      {"d", {LayerDropMode::before, "a"}, {"placeholder-d", "a", "b", "(d)", "c"}},
      {"b", {LayerDropMode::merge, "c"}, {"a", "(b)", "placeholder-b", "c", "d"}},
      {"b", {LayerDropMode::none, std::nullopt}, {"a", "(b)", "placeholder-b", "c", "d"}},
      {"x", {LayerDropMode::after, "c"}, {"a", "b", "c", "d"}},
  };
  for (const Case& each : cases)
    EXPECT_EQ(keysOf(LayerPreviewEntries::build(ids, QString(each.dragged), each.preview)), each.keys) << each.dragged;
  EXPECT_EQ(keysOf(LayerPreviewEntries::build(ids, std::nullopt, {})), ids);
}

TEST(LayerPreviewEntriesTest, AHiddenSourceTakesTheNumberOfTheRowAfterIt) {
  const auto entries = LayerPreviewEntries::build({"a", "b", "c"}, QString("b"), {LayerDropMode::after, "c"});
  const std::map<QString, int> expected{{"a", 0}, {"b", 1}, {"c", 1}, {"placeholder-b", 2}};
  EXPECT_EQ(LayerPreviewEntries::visibleIndices(entries), expected);
  const auto last = LayerPreviewEntries::build({"a", "b"}, QString("a"), {LayerDropMode::before, "a"});
  // No row follows b here, so it takes the number after a's 0, which is 1.
  EXPECT_EQ(LayerPreviewEntries::visibleIndices({{Type::layer, "a"}, {Type::hiddenSource, "b"}}),
            (std::map<QString, int>{{"a", 0}, {"b", 1}}))
      << "a source at the end takes the next number";
  // Dropping a before itself still gives three entries: its hidden source, its placeholder and b.
  EXPECT_EQ(last.size(), 3u);
}

}  // namespace
