#pragma once

// The pointers the drawing surfaces tell apart; invertedStylus is the
// eraser end of a pen.
enum class PointerKind { touch, mouse, stylus, invertedStylus };

inline bool isStylus(PointerKind kind) { return kind == PointerKind::stylus || kind == PointerKind::invertedStylus; }
