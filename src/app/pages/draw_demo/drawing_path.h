#pragma once

#include "database/models/e_brush_type.h"
#include "pages/draw_demo/drawing_point.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace draw_demo {

// One stroke of the drawing board, kept in memory only. Strokes are shared
// by pointer between the board's list, its redo stack and the painter; a
// selection holds copies with the same id instead.
struct DrawingPath {
  QString id;
  EBrushType brushType = EBrushType::pen;
  QRgb color = 0xFF000000;
  double baseStrokeWidth = 0;
  int opacity = 255;
  std::vector<DrawingPoint> points;

  // A random version-4 UUID in its 36-character form.
  static QString newId();
  std::shared_ptr<DrawingPath> copyWith() const;
  tk::Json toJson() const;
};

using DrawingPathList = std::vector<std::shared_ptr<DrawingPath>>;

// Copies of every stroke, in the same order, sharing nothing with them.
DrawingPathList deepCopy(const DrawingPathList& paths);

}  // namespace draw_demo
