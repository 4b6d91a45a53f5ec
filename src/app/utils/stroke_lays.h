#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/ink_shape.h"
#include "folira/drawpath/stroke_renderer.h"
#include "utils/canvas_tile_cache.h"

#include <vector>

// What the stroke renderer lays of strokes, taken on the UI thread as plain
// shapes for a worker to lay: in full, or as quick stand-ins (a polyline of
// each stroke at its mean width, markers as they are), which need no
// geometry built.
namespace stroke_lays {

// None for no shapes.
CanvasTileCache::DetachedLay layOf(std::vector<InkShapePtr> shapes);
// None for no strokes.
CanvasTileCache::DetachedLay shapesLay(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options);
std::vector<InkShapePtr> standIns(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options);
// None for no strokes.
CanvasTileCache::DetachedLay standInsLay(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options);

}  // namespace stroke_lays
