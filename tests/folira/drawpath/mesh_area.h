/*
 * Measures meshes by their triangles or by their closed outlines, so that tests can compare the
 * two forms.
 */
#pragma once

#include "folira/drawpath/vertex_mesh.h"

#include <cmath>

// Summed signed area of every triangle of the meshes.
inline double triangleArea(const std::vector<VertexMeshPtr>& meshes) {
  // Triangles wound the opposite way subtract, and overlapping ones count twice.
  double area = 0;
  for (const VertexMeshPtr& mesh : meshes) {
    const auto& p = mesh->positions();
    const auto& idx = mesh->indices();
    // A mesh without indices is read as consecutive points, three to a triangle.
    const std::size_t corners = idx.empty() ? p.size() / 2 : idx.size();
    auto at = [&](std::size_t c) { return idx.empty() ? c : idx[c]; };
    for (std::size_t t = 0; t + 2 < corners; t += 3) {
      const double ax = p[2 * at(t)], ay = p[2 * at(t) + 1];
      const double bx = p[2 * at(t + 1)], by = p[2 * at(t + 1) + 1];
      const double cx = p[2 * at(t + 2)], cy = p[2 * at(t + 2) + 1];
      area += ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    }
  }
  return area;
}

// Area the outlines of finished meshes enclose, holes taken out.
inline double outlineArea(const std::vector<VertexMeshPtr>& meshes) {
  double area = 0;
  for (const VertexMeshPtr& mesh : meshes) {
    const auto& p = mesh->outline().points();
    double signedArea = 0;
    std::size_t start = 0;
    for (quint32 end : mesh->outline().ends()) {
      // Starts j at the last point of the contour, which closes it.
      for (std::size_t i = start, j = end - 1; i < end; j = i++) {
        signedArea += (double(p[2 * j]) * p[2 * i + 1] - double(p[2 * i]) * p[2 * j + 1]) / 2;
      }
      start = end;
    }
    // Holes wound against their outer contour subtract first: a 4 by 4 square with a unit hole
    // gives 15, whichever way the mesh is wound.
    area += std::abs(signedArea);
  }
  return area;
}
