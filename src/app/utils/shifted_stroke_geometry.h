#pragma once

#include "database/models/draw_path.h"

#include <QPointF>

// A pasted stroke, or one a drag moved, is its source moved: where the
// source's geometry is kept (it was painted), the copy takes it moved along,
// in both night-mode colours, so that thousands of such strokes paint at
// once instead of showing stand-ins while workers build the same outlines
// again and the view repaints batch by batch. UI thread only.
namespace shifted_stroke_geometry {

// originShift is what the painting host adds to every stroke's offset.
// False when the copy took no geometry (other points, width or colour, or
// nothing kept for the source).
bool reuse(const DrawPath& source, const DrawPath& copy, QPointF originShift);

}  // namespace shifted_stroke_geometry
