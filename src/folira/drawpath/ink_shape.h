#pragma once

#include "folira/drawpath/canvas_paint.h"
#include "folira/drawpath/stroke_point_list.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <memory>
#include <optional>

// One piece of finished ink as the stroke renderer lays it, kept as plain
// data so that it can be laid again later or on a worker thread: the fill of
// a stroke's meshes translated by an offset (in one paint colour, or each
// part in its own), a path drawn with a paint (markers), or the quick
// stand-in of a fountain stroke whose geometry is still being built. The
// fills of the meshes are built already.
struct InkShape {
  VertexMeshList meshes;
  std::optional<QColor> meshColour;
  QPointF offset;
  QPainterPath path;
  CanvasPaint paint;
  // Drawn differently every frame (a live stroke).
  bool changing = false;
  // Of the stand-in of a fountain stroke: its points, of which the path is
  // made when the shape is laid (on a worker, for a page of them); the pen
  // is as wide as the stroke at pressure 1.
  std::shared_ptr<const StrokePointList> standInPoints;
};

// Shared by the lists of shapes a backing is laid from, which hold a page's
// strokes each time it is laid.
using InkShapePtr = std::shared_ptr<const InkShape>;
