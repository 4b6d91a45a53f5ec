#pragma once

#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/vertex_mesh.h"

#include <span>
#include <vector>

// Opaque fountain vertices: every outline polygon as its own triangle fan,
// in meshes of at most 60000 vertices (within the 16-bit index range); a
// polygon is never split across meshes. Positions lie on the 1/4096 grid of
// the working space, the grid of the union meshes too.
class FountainOpaqueVertices {
 public:
  // Appends the meshes of the polygons, scaled by factor, to out.
  static void append(std::span<const FountainPolygonPtr> polygons, double factor, std::vector<VertexMeshPtr>& out,
                     MeshFillMode fillMode = MeshFillMode::united);
  // A working-space coordinate on the grid, scaled by factor.
  static float onGrid(double value, double factor);
};
