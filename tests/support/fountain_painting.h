#pragma once

// Stored fountain strokes, painted the way the stroke renderer paints them,
// and whether a paint took finished meshes instead of building the outline.
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "utils/draw_path_info_of.h"

#include <cmath>
#include <memory>

namespace tk::test {

// A 40-point wave in document "a.pdf" of study set "s" on a free canvas;
// each call gives a new point list.
inline std::shared_ptr<DrawPath> fountainStroke(const QString& id, qint64 updatedMs = 5000, qint64 algorithm = 1) {
  std::vector<DrawPoint> points;
  for (int i = 0; i < 40; ++i) points.push_back({i * 0.3, 4 * std::sin(i * 0.07), 0.7});
  return std::make_shared<DrawPath>(DrawPath::Init{.id = id,
                                                   .studySetId = "s",
                                                   .filePathName = "a.pdf",
                                                   .layerId = "l",
                                                   .pageNumber = 1,
                                                   .brushType = EBrushType::pen,
                                                   .pathType = EPathType::path,
                                                   .color = 0xFF000000,
                                                   .baseStrokeWidth = 1,
                                                   .opacity = 255,
                                                   .points = StrokePointList::fromDrawPoints(points),
                                                   .positionType = EPositionType::canvas,
                                                   .offsetXOfPage = 0,
                                                   .offsetYOfPage = 0,
                                                   .width = 12,
                                                   .height = 4,
                                                   .strokeAlgorithmVersion = algorithm,
                                                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(updatedMs)});
}

inline VertexMeshList paintFountainStroke(const DrawPath& stroke) {
  const DrawPathInfo info = drawPathInfoOf(stroke);
  return FountainStrokeGeometry::buildVertices(stroke.strokeKey(), *info.points(), info.traceCalmness(), info.width(),
                                               info.scale(), {.opaque = true});
}

// A paint builds nothing when the finished meshes it asks for are at hand.
inline bool paintsWithoutBuilding(const DrawPath& stroke) {
  const DrawPathInfo info = drawPathInfoOf(stroke);
  return FountainStrokeGeometry::hasFinishedVertices(stroke.strokeKey(), *info.points(), info.traceCalmness(),
                                                     info.width(), info.scale());
}

}  // namespace tk::test
