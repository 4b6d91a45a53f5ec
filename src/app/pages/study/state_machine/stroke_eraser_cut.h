#pragma once

#include "database/models/draw_path.h"
#include "utils/stroke_bounds.h"

#include <QPointF>

#include <optional>
#include <vector>

// What a round eraser does to one stroke. origin is the document position
// of the stroke's origin, centre and radius are in document units; a point
// is reached where the eraser meets the ink around it (half the
// pressure-scaled width, widthScale turning the millimetre width into
// document units: page points by default, 1 on canvases, 0 to count the
// points alone).
namespace stroke_eraser_cut {

using Run = std::vector<StrokePoint>;

// Whole mode: some point of the stroke is reached. Only the points count,
// not the segments between them.
bool reachesAnyPoint(const DrawPath& stroke, QPointF origin, QPointF centre, double radius,
                     double widthScale = pointsPerMillimetre);
// Partial mode: none when the eraser leaves the stroke untouched, else the
// runs of at least two points that survive, in the stroke's own
// coordinates; an empty list erases the stroke completely.
std::optional<std::vector<Run>> survivingRuns(const DrawPath& stroke, QPointF origin, QPointF centre, double radius,
                                              double widthScale = pointsPerMillimetre);

}  // namespace stroke_eraser_cut
