#pragma once

// Strokes for tests: a pen stroke on a free canvas unless told otherwise.
#include "database/models/draw_path.h"

#include <memory>

namespace tk::test {

struct StrokeSpec {
  QString id = "s";
  std::vector<DrawPoint> points = {{0, 0, 0.5}};
  double width = 1;
  qint64 algorithm = 0;
  EPositionType position = EPositionType::canvas;
  EBrushType brush = EBrushType::pen;
  QString filePathName = "doc";
  qint64 pageNumber = 1;
  double offsetX = 0;
  double offsetY = 0;
};

inline DrawPath makeStroke(StrokeSpec spec) {
  return DrawPath(DrawPath::Init{.id = spec.id,
                                 .studySetId = "set",
                                 .filePathName = spec.filePathName,
                                 .layerId = "layer",
                                 .pageNumber = spec.pageNumber,
                                 .brushType = spec.brush,
                                 .pathType = EPathType::path,
                                 .color = 0xff000000,
                                 .baseStrokeWidth = spec.width,
                                 .opacity = 255,
                                 .points = std::move(spec.points),
                                 .positionType = spec.position,
                                 .offsetXOfPage = spec.offsetX,
                                 .offsetYOfPage = spec.offsetY,
                                 .width = 3,
                                 .height = 4,
                                 .strokeAlgorithmVersion = spec.algorithm});
}

inline std::shared_ptr<DrawPath> sharedStroke(StrokeSpec spec) { return std::make_shared<DrawPath>(makeStroke(std::move(spec))); }

}  // namespace tk::test
