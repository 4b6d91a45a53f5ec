#pragma once

#include <array>

namespace draw_demo {

// The handles of a selection box, in the order they are hit-tested.
enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight, rotate };

inline constexpr std::array<ResizeHandle, 4> cornerHandles = {ResizeHandle::topLeft, ResizeHandle::topRight,
                                                               ResizeHandle::bottomLeft, ResizeHandle::bottomRight};

}  // namespace draw_demo
