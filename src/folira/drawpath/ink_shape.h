#pragma once

#include "folira/drawpath/canvas_paint.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <optional>

// One piece of finished ink as the stroke renderer lays it, kept as plain
// data so that it can be laid again later or on a worker thread: the fill of
// a stroke's meshes translated by an offset (in one paint colour, or each
// part in its own), or a path drawn with a paint (markers, and the quick
// stand-in of a fountain stroke whose geometry is still being built). The
// fills of the meshes are built already.
struct InkShape {
  VertexMeshList meshes;
  std::optional<QColor> meshColour;
  QPointF offset;
  QPainterPath path;
  CanvasPaint paint;
  // Drawn differently every frame (a live stroke).
  bool changing = false;
};
