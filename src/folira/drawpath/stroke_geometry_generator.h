#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QPointF>
#include <QRgb>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// Geometry of segment strokes (pencil, ballpoint and pens stored with
// algorithm version 0): a quadrilateral per pair of points whose width
// follows the pressure at both ends, a round join on the outer side of every
// bend, round caps, and a disc for a single point. Meshes carry the colour in
// their vertices and absolute positions (the offset already added), and hold
// at most 65000 vertices each. Results are cached per stroke, per batch and
// incrementally per live stroke; UI thread only, but for buildFinished and
// buildFinishedGeometry.
class StrokeGeometryGenerator {
 public:
  // Meshes for strokes that are not live, in list order. With cacheStable the
  // meshes of this exact batch are kept and answered again.
  static VertexMeshList generateAllStrokesVertices(const std::vector<DrawPathInfo>& strokes, bool cacheStable);
  static VertexMeshList generateLiveStrokeVertices(const DrawPathInfo& stroke);
  // The kept outlines of finished strokes, each a finished mesh, in list
  // order and grouped by runs of strokes of one colour: what
  // generateAllStrokesVertices covers for them, for a paint that fills them
  // once and needs no batch packed.
  struct ColourRun {
    QRgb colour = 0;
    VertexMeshList meshes;
  };
  // kept holds, beside each stroke, the geometry found for it already, or
  // none to look it up or build it here. With piecesPixelsPerUnit a stroke
  // without kept geometry gives the meshes of buildUnunited at that scale
  // instead, and nothing is looked up: any thread.
  struct Finished;
  using FinishedPtr = std::shared_ptr<const Finished>;
  static std::vector<ColourRun> finishedOutlinesByColour(const std::vector<DrawPathInfo>& strokes,
                                                         const std::vector<FinishedPtr>& kept,
                                                         std::optional<double> piecesPixelsPerUnit = std::nullopt);
  // The outlines of one finished stroke from plain data, each a finished
  // mesh filled in the stroke's colour, covering what
  // generateAllStrokesVertices gives for it alone: any thread, no cache.
  static VertexMeshList buildFinished(std::span<const StrokePoint> points, QPointF offset, double width, QRgb colour);
  // The same area as buildFinished within antialiasing, from the stroke's
  // pieces as they are, filled by the non-zero rule: for a stroke laid once
  // at a small scale, where uniting its pieces would cost many times more
  // than laying them. Joins of a bend too slight to show at pixelsPerUnit,
  // covered but for a sliver by the pieces beside them, are left out, and
  // the outline cuts the corner at a point where that changes less than
  // half a level of a pixel. Any thread, no cache.
  static VertexMeshList buildUnunited(std::span<const StrokePoint> points, QPointF offset, double width, QRgb colour,
                                      double pixelsPerUnit);

  // The geometry generateAllStrokesVertices keeps for one finished stroke:
  // built from plain data on any thread, then kept for the stroke on the UI
  // thread, so that a host can build it on workers ahead of painting.
  static FinishedPtr buildFinishedGeometry(std::span<const StrokePoint> points, QPointF offset, double width,
                                           QRgb colour);
  static void adoptFinished(const DrawPathInfo& stroke, FinishedPtr geometry);
  // Keeps for copy the geometry kept for source, moved by the difference of
  // their offsets: a pasted copy of the same points, width and colour is
  // painted at once instead of waiting for geometry built again. False when
  // they differ in any of these or nothing is kept for source.
  static bool adoptShifted(const DrawPathInfo& source, const DrawPathInfo& copy);
  static bool hasFinished(const DrawPathInfo& stroke);
  // The geometry kept under a key of finishedKey, or none.
  static FinishedPtr keptFinished(const QString& key);
  // Tells apart what the geometry of finished strokes depends on.
  static QString finishedKey(const DrawPathInfo& stroke);
};
