#pragma once

// What a mind-map node shows; stored by index.
enum class NodeType { card, subMap };
inline constexpr int kNodeTypeCount = 2;
