#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

// What a round eraser does to one memory tape: a straight band of a width
// around the segment from start to end, with square ends. Everything is in
// one plane and unit (document points).
namespace tape_eraser_cut {

struct Segment {
  QPointF start;
  QPointF end;

  bool operator==(const Segment&) const = default;
};

// Partial mode: the parts of the band the eraser leaves, the cut being the
// chord of the eraser circle along the band's nearer edge; parts of 1 point
// or less are dropped. A band of length 0.5 or less is a square that goes
// whole. The segment itself when untouched.
std::vector<Segment> splitSegment(const Segment& tape, QPointF centre, double radius, double width);
// Whole mode: nothing when the eraser meets the band anywhere, else the
// segment itself.
std::vector<Segment> eraseWholeSegment(const Segment& tape, QPointF centre, double radius, double width);
// The eraser circle meets the band.
bool bandHit(const Segment& tape, QPointF centre, double radius, double width);
bool circleIntersectsAxisAlignedRect(QPointF centre, const QRectF& rect, double radius);

}  // namespace tape_eraser_cut
