#pragma once

// The shape of a stroke, stored by index. Strokes made here are always
// paths; the arrows are read and written back unchanged.
enum class EPathType { path, arrow, doubleArrow };

inline constexpr int pathTypeCount = 3;
