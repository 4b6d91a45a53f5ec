#pragma once

#include "folira/drawpath/canvas_paint.h"
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/ink_shape.h"
#include "folira/drawpath/stroke_geometry_generator.h"

#include <QPainterPath>

#include <optional>
#include <span>
#include <vector>

class QPainter;

struct StrokeRenderOptions {
  // Lets the segment geometry keep the meshes of this exact batch; hosts that
  // draw a changing subset every frame pass false.
  bool cacheStableStrokeBatch = true;
  // Markers screen instead of multiplying in the dark theme.
  bool darkMode = false;
  // A finished fountain stroke whose geometry is not built yet is drawn as a
  // quick polyline and its geometry is built by FountainGeometryLoader on a
  // worker; without it the geometry is built on the spot.
  bool deferFountainGeometry = false;
  // The same for finished segment strokes, whose geometry
  // SegmentGeometryLoader builds.
  bool deferSegmentGeometry = false;
  // With deferSegmentGeometry: a finished segment stroke whose geometry was
  // handed over once and has left the cache since is laid from its pieces at
  // these device pixels per unit (the same area within antialiasing) instead
  // of being built on the spot, for a host that lays thousands of such
  // strokes once into an image of its own. A stable batch holding such a
  // stroke is then laid as one that is not kept.
  std::optional<double> piecesPixelsPerUnit;
  // Lets finished ink on pixel devices repaint from images of
  // MeshRasterCache; hosts that keep images of the ink themselves pass
  // false and spare the memory.
  bool rasterCache = true;
};

// Draws strokes on any painter in its current transform: markers first,
// under fountain ink, under segment ink, whatever the list order. Colours
// are drawn as given. Finished ink on pixel devices repaints from the images
// of MeshRasterCache. UI thread only, but for paintShapes and
// finishedSegmentShape.
class StrokeRenderer {
 public:
  // False when memory ran out: the painter is left as it was given and what
  // was drawn so far stays.
  bool renderStrokes(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                     const StrokeRenderOptions& options = {}) const;
  // A cheaper approximation for interaction frames: long fountain strokes are
  // thinned to at most about 30 points of segment geometry.
  bool renderFastPreview(QPainter& canvas, const std::vector<DrawPathInfo>& strokes, bool darkMode = false,
                         bool deferSegmentGeometry = false,
                         std::optional<double> piecesPixelsPerUnit = std::nullopt) const;

  // What renderStrokes lays for the strokes, in its order, as plain data.
  std::vector<InkShape> shapesOf(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options = {}) const;
  // Lays shapes as renderStrokes does, on any thread and without the raster
  // cache; paths are copied before they are drawn, since drawing a path
  // writes into data it shares with its copies.
  static void paintShapes(QPainter& canvas, const std::vector<InkShapePtr>& shapes);
  // What shapesOf gives for finished segment strokes drawn once, in list
  // order, from the geometry kept beside each; a stroke with none is laid
  // from its pieces as they are, the same area within antialiasing at the
  // device pixels per unit given, and nothing is built or kept for it: for
  // a host laying strokes once at a small scale (a picture of strokes a
  // canvas has not drawn yet), where uniting the pieces would cost many
  // times more than laying them. Any thread.
  static std::vector<InkShape> finishedSegmentShapes(const std::vector<DrawPathInfo>& strokes,
                                                     const std::vector<StrokeGeometryGenerator::FinishedPtr>& kept,
                                                     double pixelsPerUnit);
  // What shapesOf gives for a finished fountain stroke whose meshes are at
  // hand.
  static InkShape finishedFountainShape(const DrawPathInfo& stroke, const VertexMeshList& meshes);
  // Whether the finished geometry of a fountain stroke is attached to its
  // points.
  static bool hasFinishedFountainGeometry(const DrawPathInfo& stroke);
  // The quick stand-in of a finished stroke whose geometry is not built yet.
  static InkShape standInOf(const DrawPathInfo& stroke);
  // What shapesOf gives for one finished segment stroke of these points,
  // from plain data: any thread.
  static InkShape finishedSegmentShape(std::span<const StrokePoint> points, QPointF offset, double width, QRgb colour);

  static CanvasPaint createMarkerPaint(const DrawPathInfo& stroke, bool darkMode);
  // The filled area of a marker that is a dot or an exactly horizontal or
  // vertical line.
  static std::optional<QPainterPath> createOrthogonalMarkerAreaPath(const DrawPathInfo& stroke);
  // The key of a fountain stroke's geometry caches.
  static QString fountainKey(const DrawPathInfo& stroke);
  // A rectangle around everything the stroke may ink, in its painter's units.
  static QRectF inkBounds(const DrawPathInfo& stroke);
};
