/*
 * Builds DrawPath values from the few fields a test cares about. makeStroke copies those into
 * DrawPath::Init and fills the rest with constants, and sharedStroke wraps the result in a shared
 * pointer of its own.
 */
#pragma once

// Strokes for tests: a pen stroke on a free canvas unless told otherwise.
#include "database/models/draw_path.h"

#include <memory>

namespace tk::test {

// Designated initializers must follow this order, so id comes before width. Strokes in one list
// need ids given explicitly, as the default is the same for each.
struct StrokeFields {
  QString id = "s";
  std::vector<DrawPoint> points = {{0, 0, 0.5}};
  // Becomes baseStrokeWidth; the stroke's own width is fixed at 3.
  double width = 1;
  qint64 algorithm = 0;
  EPositionType position = EPositionType::canvas;
  EBrushType brush = EBrushType::pen;
  QString filePathName = "doc";
  qint64 pageNumber = 1;
  double offsetX = 0;
  double offsetY = 0;
};

// Strokes made here share the set "set" and the layer "layer", and are opaque black.
inline DrawPath makeStroke(StrokeFields fields) {
  return DrawPath(DrawPath::Init{.id = fields.id,
                                 .studySetId = "set",
                                 .filePathName = fields.filePathName,
                                 .layerId = "layer",
                                 .pageNumber = fields.pageNumber,
                                 .brushType = fields.brush,
                                 .pathType = EPathType::path,
                                 .color = 0xff000000,
                                 .baseStrokeWidth = fields.width,
                                 .opacity = 255,
                                 .points = StrokePointList::fromDrawPoints(fields.points),
                                 .positionType = fields.position,
                                 .offsetXOfPage = fields.offsetX,
                                 .offsetYOfPage = fields.offsetY,
                                 .width = 3,
                                 .height = 4,
                                 .strokeAlgorithmVersion = fields.algorithm});
}

inline std::shared_ptr<DrawPath> sharedStroke(StrokeFields fields) { return std::make_shared<DrawPath>(makeStroke(std::move(fields))); }

}  // namespace tk::test
