/*
 * Checks the smoothing filter's kernel length, its float rounding and the steps it adds when a
 * stroke ends. Samples go in through push; finish then returns the tail that leads to the final
 * sample, without counting as a push.
 */
#include "folira/drawpath/fountain_filter.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

TEST(FountainFilter, KernelLengthFollowsTheClampedCalmness) {
  const struct {
    double calmness;
    std::size_t taps;
    std::size_t flushSteps;
  } rows[] = {{0.3, 15, 4}, {1.0, 50, 13}, {2.0, 50, 13}, {0.0, 2, 0}, {-1.0, 2, 0}, {0.07, 3, 0}, {0.5, 25, 6}};
  for (const auto& row : rows) {
    const auto taps = FountainFilter::kernel(row.calmness);
    EXPECT_EQ(taps.size(), row.taps) << row.calmness;
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-5) << row.calmness;
    for (double tap : taps) EXPECT_EQ(tap, FountainFilter::f32(tap));

    FountainFilter filter(row.calmness);
    for (int i = 0; i < 20; ++i) filter.push({double(i), 0, 1, 0, 1, 0});
    EXPECT_EQ(filter.finish({20, 0, 1, 0, 1, 0}, false).size(), row.flushSteps) << row.calmness;
    // Passing true raises the tail to at least four steps, even where the kernel alone gives none.
    EXPECT_EQ(filter.finish({20, 0, 1, 0, 1, 0}, true).size(), std::max<std::size_t>(row.flushSteps, 4));
    EXPECT_EQ(filter.pushCount(), 20);
  }
}

TEST(FountainFilter, DefaultKernelIsTheBaseKernel) {
  const auto taps = FountainFilter::kernel(0.3);
  EXPECT_EQ(taps.front(), FountainFilter::f32(-0.000006));
  EXPECT_EQ(taps[12], FountainFilter::f32(0.347072));
  EXPECT_EQ(taps.back(), FountainFilter::f32(0.114933));
}

TEST(FountainFilter, AConstantInputPassesUnchangedAtFloatPrecision) {
  FountainFilter filter(0.3);
  // The first push already returns the input itself, so history not yet filled must not pull the
  // result towards zero.
  const FountainSample out = filter.push({10, 20, 3, 0.5, 1, 0});
  EXPECT_NEAR(out[0], 10, 1e-4);
  EXPECT_NEAR(out[1], 20, 1e-4);
  for (double value : out) EXPECT_EQ(value, FountainFilter::f32(value));
}

TEST(FountainFilter, ShortStrokesFlushOnlyTheLastSteps) {
  // One point pushed: only the fourth flush output of the base kernel joins.
  FountainFilter filter(0.3);
  filter.push({0, 0, 1, 0, 1, 0});
  EXPECT_EQ(filter.finish({1, 0, 1, 0, 1, 0}, false).size(), 1u);
}

}  // namespace
