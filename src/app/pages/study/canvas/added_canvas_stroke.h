#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/ink_shape.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class DrawPath;

// A stroke added over a canvas's tiles and where it lies in the scene, with
// what frames lay of it made once: a paste shows the stand-ins of thousands
// of strokes on each frame until workers have laid them. UI thread only.
class AddedCanvasStroke {
 public:
  AddedCanvasStroke(std::shared_ptr<DrawPath> stroke, QRectF bounds, QPointF sceneOffset);

  // Its painting record, with colours inverted or not.
  const DrawPathInfo& info(bool invert);
  InkShapePtr standIn(bool invert);

  std::shared_ptr<DrawPath> stroke;
  QRectF bounds;

 private:
  QPointF _sceneOffset;
  std::optional<DrawPathInfo> _info;
  bool _inverted = false;
  InkShapePtr _standIn;
};
