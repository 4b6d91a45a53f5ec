/*
 * Sorts strokes into markers, finished ink of version 1 or later and the rest, takes the shapes of
 * the first two groups from a map and has the renderer make the rest in one call. An entry is
 * found by the address of its point list and used only while list and look still match. Each shape
 * made for the map counts towards the next trim.
 */
#include "utils/stroke_shape_cache.h"

#include <algorithm>

std::vector<InkShapePtr> StrokeShapeCache::shapesOf(const std::vector<DrawPathInfo>& strokes,
                                                    const StrokeRenderOptions& options) {
  std::vector<InkShapePtr> markers, fountains;
  std::vector<DrawPathInfo> others;
  for (const DrawPathInfo& stroke : strokes) {
    if (stroke.points()->empty()) continue;
    if (stroke.isMarker()) {
      markers.push_back(_shapeOf(stroke, options));
    } else if (stroke.strokeAlgorithmVersion() >= 1 && !stroke.isLive()) {
      fountains.push_back(_shapeOf(stroke, options));
    } else {
      others.push_back(stroke);
    }
  }
  std::vector<InkShapePtr> shapes = std::move(markers);
  shapes.insert(shapes.end(), fountains.begin(), fountains.end());
  for (InkShape& shape : StrokeRenderer().shapesOf(others, options))
    shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
  _trimWhenDue();
  return shapes;
}

// Geometry comes from workers, and from the mesh cache on disk: a stand-in
// is kept only while its stroke has none.
InkShapePtr StrokeShapeCache::_shapeOf(const DrawPathInfo& stroke, const StrokeRenderOptions& options) {
  // A stroke asked for the first time gets an empty entry here, told by its null shape.
  Kept& kept = _shapes[stroke.points().get()];
  const auto standInStays = [&] {
    return options.deferFountainGeometry && !StrokeRenderer::hasFinishedFountainGeometry(stroke);
  };
  if (kept.shape && _fits(kept, stroke, options) && (!kept.shape->standInPoints || standInStays())) return kept.shape;
  std::vector<InkShape> made = StrokeRenderer().shapesOf({stroke}, options);
  // If the renderer lays nothing, an empty shape is kept, so the stroke is not built again on each
  // request.
  kept = {stroke.points(), stroke.offset(),  stroke.color().rgba(),
          stroke.width(),  stroke.version(), options.darkMode,
          std::make_shared<const InkShape>(made.empty() ? InkShape() : std::move(made.front()))};
  ++_madeSinceTrim;
  return kept.shape;
}

bool StrokeShapeCache::_fits(const Kept& kept, const DrawPathInfo& stroke, const StrokeRenderOptions& options) {
  // The address alone proves nothing, since a new list may take the memory of a gone one; lock
  // then gives null and the old shape is refused.
  return kept.points.lock() == stroke.points() && kept.offset == stroke.offset() &&
         kept.colour == stroke.color().rgba() && kept.width == stroke.width() && kept.version == stroke.version() &&
         kept.darkMode == options.darkMode;
}

void StrokeShapeCache::_trimWhenDue() {
  // With 3000 entries a trim waits for 3000 shapes made, with 10 for 1024, so the sweeps stay rare
  // next to the building.
  if (_madeSinceTrim < std::max<std::size_t>(1024, _shapes.size())) return;
  std::erase_if(_shapes, [](const auto& entry) { return entry.second.points.expired(); });
  _madeSinceTrim = 0;
}
