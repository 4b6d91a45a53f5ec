#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

#include "database/models/e_brush_type.h"

enum class ReviewDraftTool { pen, ballPointPen, marker, eraser, lasso, pan };

// One point of a scratch stroke, relative to the stroke's offset.
struct ReviewDraftPoint {
  double x = 0;
  double y = 0;
  double pressure = 1;
  bool operator==(const ReviewDraftPoint&) const = default;
};

// One stroke on the scratch board, in canvas millimetres. Never stored;
// every change makes a new value with a higher version.
struct ReviewDraftStroke {
  QString id;
  ReviewDraftTool tool = ReviewDraftTool::pen;
  EBrushType brushType = EBrushType::pen;
  QColor color = Qt::black;
  double strokeWidth = 5;
  int opacity = 255;
  // 2 for the pen's fountain geometry, 0 for segment strokes.
  int strokeAlgorithmVersion = 0;
  double traceCalmness = 0.4;
  std::vector<ReviewDraftPoint> points;
  // The top-left corner of bounds, where the points start from.
  QPointF offset;
  // The points' box, without the stroke's width.
  QRectF bounds;
  int version = 1;
  bool isLivePreview = false;

  std::vector<ReviewDraftPoint> absolutePoints() const;
  QColor paintColor() const;
  // The bounds grown by half the width on every side.
  QRectF inflatedBounds() const;
  bool operator==(const ReviewDraftStroke&) const = default;
};

struct ReviewDraftSelection {
  std::vector<QString> strokeIds;
  QRectF bounds;
  bool operator==(const ReviewDraftSelection&) const = default;
};
