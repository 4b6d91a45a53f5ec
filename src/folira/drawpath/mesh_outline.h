#pragma once

#include <QPainterPath>
#include <QtGlobal>

#include <span>

// The outline of the area that a set of triangles covers, as a path that
// fills it once. Fans that share their first vertex are merged back into the
// polygon they came from before the union, which keeps the union cheap.
class MeshOutline {
 public:
  // indices empty: every three positions form one triangle.
  static QPainterPath fromTriangles(std::span<const float> positions, std::span<const quint16> indices);
};
