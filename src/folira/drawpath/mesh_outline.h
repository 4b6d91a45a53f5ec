#pragma once

#include "folira/drawpath/outline_contours.h"
#include "folira/drawpath/outline_grid.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QPainterPath>
#include <QtGlobal>

#include <span>

// A path that fills the area a set of triangles covers exactly once. Fans
// that share their first vertex are merged back into the polygon they came
// from; every polygon turns the same way, so the non-zero rule covers
// overlaps once. United outlines then merge the polygons into their union.
class MeshOutline {
 public:
  // indices empty: every three positions form one triangle.
  static QPainterPath fromTriangles(std::span<const float> positions, std::span<const quint16> indices,
                                    MeshFillMode mode = MeshFillMode::united);
  // The contours of the union of the triangles, as plain data.
  static OutlineContours unitedOf(std::span<const float> positions, std::span<const quint16> indices);
  // The contours of the union of polygons on the outline grid, each turning
  // counter-clockwise.
  static OutlineContours unitedOf(std::span<const OutlineGridPolygon> polygons);
};
