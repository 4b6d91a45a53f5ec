#pragma once

#include <QRectF>

#include <vector>

// Rectangle arithmetic of the canvas tile cache. Rectangles overlap only when
// they share area: touching edges do not count.
namespace canvas_tile_rects {

bool isEmpty(const QRectF& rect);
bool overlaps(const QRectF& a, const QRectF& b);
QRectF intersection(const QRectF& a, const QRectF& b);
QRectF grown(const QRectF& rect, double margin);
// The parts of rect outside every hole, cut above, below, left and right.
std::vector<QRectF> subtractRects(const QRectF& rect, const std::vector<QRectF>& holes);

}  // namespace canvas_tile_rects
