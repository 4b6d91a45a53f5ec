#pragma once

// The pen that drew a stroke, stored by index.
enum class EBrushType { pen, pencil, marker, ballPoitPen };

inline constexpr int brushTypeCount = 4;
