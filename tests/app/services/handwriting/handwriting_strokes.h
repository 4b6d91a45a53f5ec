/*
 * Builds strokes for the handwriting tests from a few coordinates and reads their ids back, so
 * that orders can be compared as string lists.
 */
#pragma once

#include "database/models/draw_path.h"

#include <QDateTime>

#include <memory>
#include <vector>

// A pen stroke through absolute points on page 1 of a.pdf, written at a
// given millisecond.
inline std::shared_ptr<DrawPath> handwritingStroke(const QString& id, std::vector<StrokePoint> points,
                                                   qint64 writtenAtMs = 0, double strokeWidth = 1) {
  // The stored box is left at zero, so the size must come from the points; a test that needs a
  // stored box sets it afterwards.
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = id, .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = 1,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = strokeWidth,
      .opacity = 100, .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
      .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 0, .height = 0,
      .creationTime = QDateTime::fromMSecsSinceEpoch(writtenAtMs)});
}

// A straight stroke from (x0, y0) to (x1, y1).
inline std::shared_ptr<DrawPath> lineStroke(const QString& id, double x0, double y0, double x1, double y1,
                                            qint64 writtenAtMs = 0) {
  // The midpoint makes three points: from x 100 to 110 they are 100, 105 and 110.
  return handwritingStroke(id, {{x0, y0, 0.5}, {(x0 + x1) / 2, (y0 + y1) / 2, 0.5}, {x1, y1, 0.5}}, writtenAtMs);
}

inline QStringList idsOf(const DrawPathList& strokes) {
  QStringList ids;
  for (const auto& stroke : strokes) ids << stroke->id;
  return ids;
}
