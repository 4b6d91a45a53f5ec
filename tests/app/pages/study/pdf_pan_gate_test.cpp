/*
 * Checks the rule that decides whether a gesture scrolls the page or is left to the current tool.
 * Each row builds a gate from the tool, the pen type, the draw mode and, for one extraction row, a
 * busy flag, then asks it about the pointer kinds and their number.
 */
#include "pages/study/pdf_pan_gate.h"

#include <gtest/gtest.h>

namespace {

struct PanCase {
  const char* name;
  PdfPanGate gate;
  std::set<PointerKind> kinds;
  int count;
  bool pans;
};

class PdfPanGateTest : public ::testing::TestWithParam<PanCase> {};

TEST_P(PdfPanGateTest, AStrokeNeverScrollsThePage) {
  const PanCase& c = GetParam();
  EXPECT_EQ(c.gate.allows(c.kinds, c.count), c.pans);
}

using K = PointerKind;
using T = PageToolKind;
constexpr DrawMode finger = DrawMode::finger;
constexpr DrawMode stylus = DrawMode::stylus;

// In finger mode one touch belongs to the pen and two touches pan. In stylus mode a finger pans
// and the stylus draws. An inverted stylus pans with the lasso but not with the tape. The pencil
// type pans even under a stylus, unlike the pen type of the same tool. Extraction gives up panning
// only while its busy flag is true, and an empty set of kinds pans.
INSTANTIATE_TEST_SUITE_P(
    Tools, PdfPanGateTest,
    ::testing::Values(
        PanCase{"fingerModePenOneFinger", {T::pen, DrawToolType::pen, finger}, {K::touch}, 1, false},
        PanCase{"fingerModePenTwoFingers", {T::pen, DrawToolType::pen, finger}, {K::touch}, 2, true},
        PanCase{"stylusModePenFinger", {T::pen, DrawToolType::pen, stylus}, {K::touch}, 1, true},
        PanCase{"stylusModePenStylus", {T::pen, DrawToolType::pen, stylus}, {K::stylus}, 1, false},
        PanCase{"pencilPans", {T::pen, DrawToolType::pencil, finger}, {K::stylus}, 1, true},
        PanCase{"stylusModeLassoInvertedStylus", {T::lasso, std::nullopt, stylus}, {K::invertedStylus}, 1, true},
        PanCase{"fingerModeLaser", {T::laserPointer, std::nullopt, finger}, {K::touch}, 1, false},
        PanCase{"stylusModeTapeFinger", {T::tape, std::nullopt, stylus}, {K::touch}, 1, true},
        PanCase{"stylusModeTapeStylus", {T::tape, std::nullopt, stylus}, {K::stylus}, 1, false},
        PanCase{"stylusModeTapeInvertedStylus", {T::tape, std::nullopt, stylus}, {K::invertedStylus}, 1, false},
        PanCase{"fingerModeTapeFinger", {T::tape, std::nullopt, finger}, {K::touch}, 1, false},
        PanCase{"idleExtraction", {T::extraction, std::nullopt, finger}, {K::stylus}, 1, true},
        PanCase{"busyExtraction", {T::extraction, std::nullopt, stylus, true}, {K::touch}, 1, false},
        PanCase{"otherTool", {T::singleObjectTransform, std::nullopt, finger}, {K::stylus}, 1, true},
        PanCase{"noKinds", {T::pen, DrawToolType::pen, finger}, {}, 1, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
