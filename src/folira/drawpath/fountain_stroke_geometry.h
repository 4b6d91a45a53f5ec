#pragma once

#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/fountain_sample.h"
#include "folira/drawpath/stroke_point_list.h"
#include "folira/drawpath/vertex_mesh.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class FountainCompletedPaths;

// The ink of a fountain pen: the area swept by a smoothed, pressure-dependent
// elliptical tip. Geometry is computed in a working space of 160 units per
// inch; a stroke's points enter it multiplied by 160 / 25.4 / scale and the
// results leave it multiplied by scale * 25.4 / 160 (scale: 1 on free
// canvases in millimetres, 2.834645669291339 on PDF pages in points).
//
// All state is process-wide and used on the UI thread only. A growing stroke
// is built incrementally; results of a finished stroke are attached to its
// point list and die with it.
struct FountainBuildOptions {
  bool cacheCompleted = true;
  bool preview = false;
  // Points beyond this count are predicted, not real input.
  std::optional<int> realPointCount = std::nullopt;
};

struct FountainVertexOptions {
  bool opaque = false;
  bool preview = false;
  std::optional<int> realPointCount = std::nullopt;
};

// The finished opaque geometry of a stroke, computed from its points alone:
// plain data, made on any thread and attached on the UI thread.
struct FinishedFountainGeometry {
  // Finished meshes: the outline is all they keep.
  VertexMeshList vertices;
  QRectF bounds;

  // A copy in memory of the calling thread. Geometry made on a worker lies
  // in the worker's heap among the scratch memory it has freed, which then
  // cannot go back to the system while the geometry lives.
  FinishedFountainGeometry copiedHere() const;
};

class FountainStrokeGeometry {
 public:
  using BuildOptions = FountainBuildOptions;
  using VertexOptions = FountainVertexOptions;

  // The finished opaque meshes of a stroke, handed to the mesh disk cache.
  using MeshCapture = std::function<void(const StrokePointList& points, const QString& verticesKey,
                                         const VertexMeshList& meshes, const QRectF& bounds)>;

  // Outline polygons of the stroke; lastPolygons() holds them right after.
  static void build(const QString& strokeKey, const StrokePointList& points, double calmness, double width,
                    double scale, const BuildOptions& options = {});
  // The outline of the last build or completed-stroke hit, in the working
  // space; valid until the next build.
  static std::shared_ptr<const FountainPolygonList> lastPolygons();
  // The outline of a stroke being written, as buildVertices with preview
  // meshes it; lastPolygons() holds it right after.
  static void buildLive(const QString& strokeKey, const StrokePointList& points, double calmness, double width,
                        double scale, std::optional<int> realPointCount);
  // Stroke units per working-space unit.
  static double strokeUnitsPerWorkingUnit(double scale) { return _outOfWorkingSpace(scale); }

  // The outline polygons in the stroke's own units, for the editable PDF.
  static std::vector<std::vector<QPointF>> exportPolygons(const QString& strokeKey, const StrokePointList& points,
                                                          double calmness, double width, double scale);

  // Triangle meshes of the stroke in its own units, relative to its offset:
  // opaque ones draw every polygon as its own fan, the others cover the
  // outline exactly once. Final opaque meshes keep the outline of their
  // polygons alone.
  static VertexMeshList buildVertices(const QString& strokeKey, const StrokePointList& points, double calmness,
                                      double width, double scale, const VertexOptions& options = {});
  static QRectF bounds(const QString& strokeKey, const StrokePointList& points, double calmness, double width,
                       double scale);
  // Any thread: touches no cache, reads only the points.
  static FinishedFountainGeometry buildFinished(std::span<const StrokePoint> points, double calmness, double width,
                                                double scale);
  // Makes buildVertices answer the geometry for these points, opaque and
  // final, without building; hands the meshes to the capture.
  static void attachFinished(const StrokePointList& points, const QString& strokeKey, double calmness, double width,
                             double scale, const FinishedFountainGeometry& geometry);
  // Whether buildVertices has final opaque vertices for the stroke at hand.
  static bool hasFinishedVertices(const QString& strokeKey, const StrokePointList& points, double calmness,
                                  double width, double scale);
  // Attaches finished meshes of these outlines and answers them; throws
  // std::invalid_argument for an outline that is not well formed.
  static VertexMeshList restoreCompletedMesh(const StrokePointList& points, const QString& verticesKey,
                                             std::vector<OutlineContours> outlines, const QRectF& bounds);
  static void reuseCompletedGeometry(const StrokePointList& oldPoints, const QString& oldStrokeKey,
                                     const StrokePointList& newPoints, const QString& newStrokeKey);
  static MeshCapture completedMeshCapture;

  static QString geometryKey(const QString& strokeKey, double width, double scale, double calmness);
  static QString verticesKey(const QString& geometryKey, bool opaque);

  static FountainSample interpolate(const FountainSample& p0, const FountainSample& p1, const FountainSample& p2,
                                    const FountainSample& p3, double t);

 private:
  // Factors from a stroke's units into the working space and back.
  static double _intoWorkingSpace(double scale) { return 6.299212598425197 / scale; }
  static double _outOfWorkingSpace(double scale) { return scale * 25.4 / 160; }
  // The tips of a finished stroke in stroke order, in the working space:
  // its outline pieces are the hulls of consecutive ones.
  static std::vector<FountainPolygon> finishedTips(std::span<const StrokePoint> points, double calmness, double width,
                                                   double scale);
  static std::size_t _realCount(const StrokePointList& points, std::optional<int> realPointCount);
  static void _buildFor(const QString& strokeKey, const StrokePointList& points, double calmness, double width,
                        double scale, const VertexOptions& options, std::size_t realCount);

  static std::shared_ptr<const FountainPolygonList> _lastPolygons;
  static FountainCompletedPaths& _completed();
};
