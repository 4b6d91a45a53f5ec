/*
 * Turns strokes into paint callbacks that own what they draw: strokes become shared, immutable
 * shapes, and layOf wraps their list in a lambda that passes it to StrokeRenderer::paintShapes.
 */
#include "utils/stroke_lays.h"

#include <memory>

namespace stroke_lays {

namespace {

// Moves each shape into its own allocation, so that joining lists later, as standIns does, copies
// pointers and not shapes.
std::vector<InkShapePtr> sharedShapes(std::vector<InkShape> shapes) {
  std::vector<InkShapePtr> shared;
  shared.reserve(shapes.size());
  for (InkShape& shape : shapes) shared.push_back(std::make_shared<const InkShape>(std::move(shape)));
  return shared;
}

}  // namespace

CanvasTileCache::DetachedLay layOf(std::vector<InkShapePtr> shapes) {
  if (shapes.empty()) return {};
  // Copies of the lambda share this one list, which lives until the last copy is gone.
  auto held = std::make_shared<const std::vector<InkShapePtr>>(std::move(shapes));
  return [held](QPainter& painter) { StrokeRenderer::paintShapes(painter, *held); };
}

CanvasTileCache::DetachedLay shapesLay(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options) {
  if (strokes.empty()) return {};
  return layOf(sharedShapes(StrokeRenderer().shapesOf(strokes, options)));
}

// Markers first, as the renderer lays them.
std::vector<InkShapePtr> standIns(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options) {
  std::vector<DrawPathInfo> markers;
  std::vector<InkShapePtr> others;
  others.reserve(strokes.size());
  for (const DrawPathInfo& stroke : strokes) {
    // A stroke without points adds no shape; if all are like that, the result is empty and
    // standInsLay gets an empty lay from layOf.
    if (stroke.points()->empty()) continue;
    if (stroke.isMarker()) {
      markers.push_back(stroke);
    } else {
      others.push_back(std::make_shared<const InkShape>(StrokeRenderer::standInOf(stroke)));
    }
  }
  std::vector<InkShapePtr> shapes = sharedShapes(StrokeRenderer().shapesOf(markers, options));
  // Pen A, marker B, pen C thus come out as the shapes of B, then A, then C.
  shapes.insert(shapes.end(), others.begin(), others.end());
  return shapes;
}

CanvasTileCache::DetachedLay standInsLay(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options) {
  return layOf(standIns(strokes, options));
}

}  // namespace stroke_lays
