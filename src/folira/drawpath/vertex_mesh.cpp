#include "folira/drawpath/vertex_mesh.h"

#include "folira/drawpath/mesh_outline.h"


VertexMesh::VertexMesh(std::vector<float> positions, std::vector<quint16> indices, std::vector<quint32> colors)
    : _positions(std::move(positions)), _indices(std::move(indices)), _colors(std::move(colors)) {}

VertexMesh::VertexMesh(std::vector<float> positions, std::vector<quint16> indices, std::vector<quint32> colors,
                       std::vector<ColouredPath> parts)
    : _positions(std::move(positions)),
      _indices(std::move(indices)),
      _colors(std::move(colors)),
      _parts(std::move(parts)) {}

std::size_t VertexMesh::triangleCount() const {
  return (_indices.empty() ? vertexCount() : _indices.size()) / 3;
}

const std::vector<ColouredPath>& VertexMesh::fill() const {
  if (_fill) return *_fill;
  auto fill = std::make_shared<std::vector<ColouredPath>>();
  if (_parts.empty()) {
    fill->push_back({0, MeshOutline::fromTriangles(_positions, _indices)});
  } else {
    // Only neighbours of one colour share a path, so later parts still
    // cover earlier ones of another colour.
    for (const ColouredPath& part : _parts) {
      if (!fill->empty() && fill->back().argb == part.argb) {
        fill->back().path.addPath(part.path);
      } else {
        fill->push_back(part);
        fill->back().path.setFillRule(Qt::WindingFill);
      }
    }
  }
  _fill = std::move(fill);
  return *_fill;
}
