#include "pages/study/canvas/added_canvas_stroke.h"

#include "folira/drawpath/stroke_renderer.h"
#include "utils/draw_path_info_of.h"

AddedCanvasStroke::AddedCanvasStroke(std::shared_ptr<DrawPath> stroke, QRectF bounds, QPointF sceneOffset)
    : stroke(std::move(stroke)), bounds(bounds), _sceneOffset(sceneOffset) {}

const DrawPathInfo& AddedCanvasStroke::info(bool invert) {
  if (!_info || _inverted != invert) {
    _info = drawPathInfoOf(*stroke, {invert, _sceneOffset});
    _inverted = invert;
    _standIn.reset();
  }
  return *_info;
}

InkShapePtr AddedCanvasStroke::standIn(bool invert) {
  // Runs before the test below because a changed invert value clears _standIn in there.
  const DrawPathInfo& laid = info(invert);
  if (!_standIn) _standIn = std::make_shared<const InkShape>(StrokeRenderer::standInOf(laid));
  return _standIn;
}
