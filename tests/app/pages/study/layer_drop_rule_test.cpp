#include "pages/study/layer_drop_rule.h"

#include <gtest/gtest.h>

namespace {

// Three 60-px rows from y = 100, 8 px apart: centres at 130, 198, 266.
std::map<QString, LayerRowLayout> rows() { return {{"a", {100, 60}}, {"b", {168, 60}}, {"c", {236, 60}}}; }

TEST(LayerDropRuleTest, TheNearestRowDecidesAndAMergeWinsCloseCalls) {
  struct Case {
    QString dragged;
    double centreY;
    LayerDropMode mode;
    QString target;
  };
  const Case cases[] = {
      {"a", 198 + 9, LayerDropMode::merge, "b"},   // inside the zone of 10 px
      {"a", 198 + 11, LayerDropMode::after, "b"},  // just past it
      {"c", 198 - 11, LayerDropMode::before, "b"},
      {"b", 164, LayerDropMode::after, "a"},       // halfway: the upper row wins the tie
      {"a", -500, LayerDropMode::before, "b"},     // far above the list: the nearest row
      {"a", 5000, LayerDropMode::after, "c"},      // far below
      {"b", 130 + 34 + 4, LayerDropMode::after, "a"},
  };
  const QStringList order{"a", "b", "c"};
  for (const Case& c : cases) {
    const auto drop = LayerDropRule::resolve(c.dragged, c.centreY, order, LayerDropRule::previewLayout(rows(), order));
    EXPECT_EQ(drop.mode, c.mode) << c.dragged.toStdString() << " at " << c.centreY;
    EXPECT_EQ(drop.targetId.value_or(""), c.target) << c.dragged.toStdString() << " at " << c.centreY;
  }
}

TEST(LayerDropRuleTest, AMergeCandidateWithinTheTieDistanceBeatsACloserMove) {
  // Rows 24 px high: zone 4 px. The centre is 3 px below b's (a merge) and
  // closer to nothing else than by 8 px.
  const std::map<QString, LayerRowLayout> layout{{"a", {0, 24}}, {"b", {10, 24}}};
  const auto drop = LayerDropRule::resolve("x", 25, {"a", "b"}, layout);
  EXPECT_EQ(drop.mode, LayerDropMode::merge);
  EXPECT_EQ(drop.targetId.value_or(""), "b");
}

TEST(LayerDropRuleTest, TheOnlyLayerOrUnmeasuredRowsGiveNoCandidate) {
  EXPECT_EQ(LayerDropRule::resolve("a", 130, {"a"}, rows()).mode, LayerDropMode::none);
  EXPECT_EQ(LayerDropRule::resolve("a", 130, {"a", "b"}, {}).mode, LayerDropMode::none);
}

TEST(LayerDropRuleTest, PreviewRowsAreEvenlySpacedInThePreviewedOrder) {
  const auto layout = LayerDropRule::previewLayout(rows(), {"c", "a", "b"});
  EXPECT_EQ(layout.at("c").top, 100);
  EXPECT_EQ(layout.at("a").top, 168);
  EXPECT_EQ(layout.at("b").top, 236);
  EXPECT_EQ(LayerDropRule::orderedIds({"a", "b", "c"}, LayerDropMode::after, "a", "c"), QStringList({"b", "c", "a"}));
  EXPECT_EQ(LayerDropRule::orderedIds({"a", "b", "c"}, LayerDropMode::before, "c", "a"), QStringList({"c", "a", "b"}));
  EXPECT_FALSE(LayerDropRule::orderedIds({"a", "b"}, LayerDropMode::after, "a", "x"));
  EXPECT_FALSE(LayerDropRule::orderedIds({"a", "b"}, LayerDropMode::before, "a", "a")) << "no place beside itself";
}

}  // namespace
