/*
 * Runs a table of pages through the render scale function, where the expected scale is a tier's
 * pixels over the page's longer side, unless the estimate is lower.
 */
#include "utils/pdf_page_render_scale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct RenderScaleCase {
  // Becomes part of the test's name, so it has to be unique and free of spaces and punctuation.
  const char* name;
  double devicePixelScale;
  double estimate;
  double width;
  double height;
  double expected;
};

class PdfPageRenderScaleTest : public ::testing::TestWithParam<RenderScaleCase> {};

TEST_P(PdfPageRenderScaleTest, PicksTheTierThatCoversTheDevicePixels) {
  const RenderScaleCase& c = GetParam();
  EXPECT_DOUBLE_EQ(resolvePdfPageRenderScale(c.devicePixelScale, c.estimate, c.width, c.height), c.expected);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// At scale 1 a side of 842 needs 842 pixels, and the tier 1024 covers it. At 3 it needs 2526,
// beyond the largest tier, 2450, which is then used. A zero width or a negative estimate returns
// the estimate unchanged.
INSTANTIATE_TEST_SUITE_P(
    Tiers, PdfPageRenderScaleTest,
    ::testing::Values(RenderScaleCase{"a4AtOne", 1, 10, 595, 842, 1024.0 / 842},
                      RenderScaleCase{"estimateIsLower", 1, 0.5, 595, 842, 0.5},
                      RenderScaleCase{"noTierReaches", 3, 10, 595, 842, 2450.0 / 842},
                      RenderScaleCase{"exactTier", 1, 10, 512, 300, 1.0},
                      RenderScaleCase{"unknownDeviceScaleTakesTheSmallest", nan, 10, 512, 300, 1.0},
                      RenderScaleCase{"zeroWidthKeepsTheEstimate", 1, 1.5, 0, 842, 1.5},
                      RenderScaleCase{"badEstimateKept", 1, -1, 595, 842, -1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
