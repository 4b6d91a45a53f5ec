#pragma once

// How a mind-map node lays out its children; stored by index.
enum class BranchStyle { tree1, frame };
inline constexpr int kBranchStyleCount = 2;
