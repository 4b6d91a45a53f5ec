#pragma once

#include <array>

// One filtered sample of a fountain stroke in the 160-per-inch working space.
// Channels: x, y, tip radius across the motion, direction of motion
// (radians), tip length factor along the motion, tip offset along it.
using FountainSample = std::array<double, 6>;

namespace fountain_channel {
constexpr int x = 0;
constexpr int y = 1;
constexpr int radius = 2;
constexpr int angle = 3;
constexpr int length = 4;
constexpr int offset = 5;
}  // namespace fountain_channel
