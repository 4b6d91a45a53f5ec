/*
 * Turns a triangle mesh into paths to fill. A finished mesh makes its path from its contours each
 * time; otherwise the first call to fill() takes the plain triangles, runs of one vertex colour or
 * the ready parts, and keeps the result. No method changes the triangles afterwards, so the kept
 * list stays valid.
 */
#include "folira/drawpath/vertex_mesh.h"

#include "folira/drawpath/mesh_outline.h"

VertexMesh::VertexMesh(std::vector<float> positions, std::vector<quint16> indices, std::vector<quint32> colors,
                       MeshFillMode fillMode)
    : _positions(std::move(positions)), _indices(std::move(indices)), _colors(std::move(colors)), _fillMode(fillMode) {}

VertexMesh::VertexMesh(std::vector<float> positions, std::vector<quint16> indices, std::vector<quint32> colors,
                       std::vector<ColouredPath> parts)
    : _positions(std::move(positions)),
      _indices(std::move(indices)),
      _colors(std::move(colors)),
      _parts(std::move(parts)) {}

VertexMesh::VertexMesh(OutlineContours outline) : _outline(std::move(outline)) {}

std::size_t VertexMesh::triangleCount() const { return (_indices.empty() ? vertexCount() : _indices.size()) / 3; }

// Each triangle takes the colour of its first corner, and neighbours in the list with the same
// colour share one path. Colours A, A, B, A give three paths, not two, since merging the separated
// A runs could change which colour lies on top.
void VertexMesh::fillByVertexColour(std::vector<ColouredPath>& fill) const {
  const std::size_t corners = _indices.empty() ? vertexCount() : _indices.size();
  auto vertexAt = [&](std::size_t corner) { return _indices.empty() ? corner : std::size_t{_indices[corner]}; };
  std::vector<quint16> group;
  quint32 colour = 0;
  auto close = [&] {
    if (!group.empty()) fill.push_back({colour, MeshOutline::fromTriangles(_positions, group, _fillMode)});
    group.clear();
  };
  for (std::size_t t = 0; t + 2 < corners; t += 3) {
    const std::size_t first = vertexAt(t);
    // A triangle whose first vertex has no colour is left out and does not end the current run.
    if (first >= _colors.size()) continue;
    if (!group.empty() && _colors[first] != colour) close();
    colour = _colors[first];
    for (std::size_t k = 0; k < 3; ++k) group.push_back(static_cast<quint16>(vertexAt(t + k)));
  }
  close();
}

std::vector<ColouredPath> VertexMesh::fill() const {
  if (!_outline.ends().empty()) return {{0, _outline.path()}};
  if (_fill) return *_fill;
  auto fill = std::make_shared<std::vector<ColouredPath>>();
  if (_parts.empty() && _colors.empty()) {
    fill->push_back({0, MeshOutline::fromTriangles(_positions, _indices, _fillMode)});
  } else if (_parts.empty()) {
    fillByVertexColour(*fill);
  } else {
    // Each part keeps a path of its own: the raster engine fills many small
    // paths far faster than one large path of them all.
    *fill = _parts;
  }
  _fill = std::move(fill);
  return *_fill;
}
