#pragma once

#include <QPainterPath>

// A dashed copy of a path: along each contour, dashes of dashLength with
// gaps of gapLength between them, each dash its own sub-path. A dash length
// of 0 or less answers the path itself.
QPainterPath createDashedPath(const QPainterPath& path, double dashLength, double gapLength);
