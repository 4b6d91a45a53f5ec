#pragma once

namespace draw_demo {

// partial erases the touched points and splits the stroke there; whole
// erases every touched stroke. The board's own setting, kept apart from the
// eraser settings of stored strokes.
enum class EraserMode { partial, whole };

}  // namespace draw_demo
