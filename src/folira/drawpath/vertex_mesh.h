#pragma once

#include "folira/drawpath/outline_contours.h"

#include <QPainterPath>
#include <QtGlobal>

#include <memory>
#include <vector>

// A mesh as plain data while it is put together: positions (x, y
// alternating) and 16-bit triangle indices.
struct MeshBatch {
  std::vector<float> positions;
  std::vector<quint16> indices;
};

// How a mesh's fill is built. united: the outline of the union of its
// triangles, dearer to build and cheap to paint, for meshes painted again and
// again. direct: its triangle fans as they are, filled by the non-zero rule
// (which still covers every point once), for meshes rebuilt every frame.
enum class MeshFillMode { united, direct };

// A part of a mesh's fill: one colour and the outline it covers.
struct ColouredPath {
  quint32 argb = 0;
  QPainterPath path;
};

// A triangle mesh as stroke geometry produces it: 32-bit float positions
// (x, y alternating), optional 16-bit indices (three per triangle; without
// them every three vertices form one triangle) and optional 32-bit ARGB
// colours, one per vertex. Painting uses the outline of the triangles, built
// once and kept with the mesh, so that a mesh fills in one pass without seams
// or double blending. A finished mesh keeps its outline alone, as contours,
// and no triangles.
class VertexMesh {
 public:
  explicit VertexMesh(std::vector<float> positions, std::vector<quint16> indices = {}, std::vector<quint32> colors = {},
                      MeshFillMode fillMode = MeshFillMode::united);
  // A mesh packed from parts whose outlines are already known.
  VertexMesh(std::vector<float> positions, std::vector<quint16> indices, std::vector<quint32> colors,
             std::vector<ColouredPath> parts);
  // A finished mesh of one colour, the colour of the paint: the outline is
  // all it keeps.
  explicit VertexMesh(OutlineContours outline);

  const std::vector<float>& positions() const { return _positions; }
  const std::vector<quint16>& indices() const { return _indices; }
  const std::vector<quint32>& colors() const { return _colors; }
  std::size_t vertexCount() const { return _positions.size() / 2; }
  std::size_t triangleCount() const;

  // Empty unless the mesh is a finished one.
  const OutlineContours& outline() const { return _outline; }

  // Paths to fill, in order, each with its colour; meshes without vertex
  // colours give one path whose colour is 0 and take the colour of the paint.
  // A finished mesh makes its path anew on each call.
  std::vector<ColouredPath> fill() const;

 private:
  void fillByVertexColour(std::vector<ColouredPath>& fill) const;

  std::vector<float> _positions;
  std::vector<quint16> _indices;
  std::vector<quint32> _colors;
  std::vector<ColouredPath> _parts;
  OutlineContours _outline;
  MeshFillMode _fillMode = MeshFillMode::united;
  mutable std::shared_ptr<const std::vector<ColouredPath>> _fill;
};

using VertexMeshPtr = std::shared_ptr<const VertexMesh>;
using VertexMeshList = std::shared_ptr<const std::vector<VertexMeshPtr>>;
