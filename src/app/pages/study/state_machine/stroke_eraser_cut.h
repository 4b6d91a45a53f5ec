#pragma once

#include "database/models/draw_path.h"

#include <QPointF>

#include <optional>
#include <vector>

// What a round eraser does to one page stroke. origin is the document
// position of the stroke's origin, centre and radius are in document units;
// a point is reached where the eraser meets the ink around it (half the
// pressure-scaled width).
namespace stroke_eraser_cut {

using Run = std::vector<StrokePoint>;

// Whole mode: some point of the stroke is reached. Only the points count,
// not the segments between them.
bool reachesAnyPoint(const DrawPath& stroke, QPointF origin, QPointF centre, double radius);
// Partial mode: none when the eraser leaves the stroke untouched, else the
// runs of at least two points that survive, in the stroke's own
// coordinates; an empty list erases the stroke completely.
std::optional<std::vector<Run>> survivingRuns(const DrawPath& stroke, QPointF origin, QPointF centre, double radius);

}  // namespace stroke_eraser_cut
