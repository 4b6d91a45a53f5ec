#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QPointF>
#include <QRgb>

#include <span>
#include <vector>

// Geometry of segment strokes (pencil, ballpoint and pens stored with
// algorithm version 0): a quadrilateral per pair of points whose width
// follows the pressure at both ends, a round join on the outer side of every
// bend, round caps, and a disc for a single point. Meshes carry the colour in
// their vertices and absolute positions (the offset already added), and hold
// at most 65000 vertices each. Results are cached per stroke, per batch and
// incrementally per live stroke; UI thread only, but for buildFinished.
class StrokeGeometryGenerator {
 public:
  // Meshes for strokes that are not live, in list order. With cacheStable the
  // meshes of this exact batch are kept and answered again.
  static VertexMeshList generateAllStrokesVertices(const std::vector<DrawPathInfo>& strokes, bool cacheStable);
  static VertexMeshList generateLiveStrokeVertices(const DrawPathInfo& stroke);
  // The outlines of one finished stroke from plain data, each a finished
  // mesh filled in the stroke's colour, covering what
  // generateAllStrokesVertices gives for it alone: any thread, no cache.
  static VertexMeshList buildFinished(std::span<const StrokePoint> points, QPointF offset, double width, QRgb colour);
};
