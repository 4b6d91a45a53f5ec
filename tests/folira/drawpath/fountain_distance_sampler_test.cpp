/*
 * Checks the sampler that turns uneven input into points at a fixed distance along the path, 1.5
 * divided by the scale. The newest input always closes the output as a provisional end, which the
 * next add replaces, so the output can be drawn at any moment.
 */
#include "folira/drawpath/fountain_distance_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(FountainDistanceSampler, InvalidScalesUseTheBaseStep) {
  for (double scale : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_DOUBLE_EQ(FountainDistanceSampler(scale).step(), 1.5) << scale;
  }
  EXPECT_DOUBLE_EQ(FountainDistanceSampler(2.0).step(), 0.75);
}

TEST(FountainDistanceSampler, EmitsEvenlySpacedPointsAndTheLatestInputLast) {
  FountainDistanceSampler sampler(1.0);
  sampler.add({0, 0, 0});
  sampler.add({4, 0, 1});
  // A reference into the live output: the add further down changes what it shows.
  const auto& out = sampler.output()->points();
  ASSERT_EQ(out.size(), 4u);
  // Pressure is interpolated by distance: 1.5 of 4 gives 0.375.
  EXPECT_EQ(out[1], (StrokePoint{1.5, 0, 0.375}));
  EXPECT_EQ(out[2], (StrokePoint{3.0, 0, 0.75}));
  EXPECT_EQ(out[3], (StrokePoint{4, 0, 1}));

  // The provisional end gives way; the carry of 1.0 places the next even
  // point 0.5 further on.
  sampler.add({6, 0, 1});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_DOUBLE_EQ(out[3].x, 4.5);
  EXPECT_EQ(out[4], (StrokePoint{6, 0, 1}));
}

TEST(FountainDistanceSampler, ARepeatedPointAddsNothing) {
  FountainDistanceSampler sampler(1.0);
  sampler.add({1, 1, 0.5});
  sampler.add({1, 1, 0.5});
  EXPECT_EQ(sampler.output()->size(), 1u);
}

TEST(FountainDistanceSampler, ResampleOfNothingIsTheSharedEmptyList) {
  const auto first = FountainDistanceSampler::resample({}, 1.0);
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(first, FountainDistanceSampler::resample({}, 3.0));
  const std::vector<StrokePoint> line{{0, 0, 1}, {3, 0, 1}};
  // Points at 0, 1.5 and 3: the end falls on an even point and isn't doubled.
  EXPECT_EQ(FountainDistanceSampler::resample(line, 1.0)->size(), 3u);
}

}  // namespace
