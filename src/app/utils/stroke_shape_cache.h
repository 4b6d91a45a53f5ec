#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/ink_shape.h"
#include "folira/drawpath/stroke_renderer.h"

#include <unordered_map>
#include <vector>

// The shapes of finished strokes as the stroke renderer lays them, made once
// per stroke and look: the tiles of a page of thousands of strokes, recorded
// again at each zoom, after every change and when geometry arrives, take
// them instead of building each one again. A stand-in is made again once its
// stroke's geometry may have come. Markers and fountain ink are kept; other
// ink, which the renderer lays in runs of many strokes, is made each time.
// UI thread only.
class StrokeShapeCache {
 public:
  // What StrokeRenderer::shapesOf gives for the strokes: markers, then
  // fountain ink, then other ink.
  std::vector<InkShapePtr> shapesOf(const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options);
  std::size_t debugSize() const { return _shapes.size(); }

 private:
  struct Kept {
    std::weak_ptr<const StrokePointList> points;
    QPointF offset;
    QRgb colour;
    double width;
    qint64 version;
    bool darkMode;
    InkShapePtr shape;
  };

  InkShapePtr _shapeOf(const DrawPathInfo& stroke, const StrokeRenderOptions& options);
  static bool _fits(const Kept& kept, const DrawPathInfo& stroke, const StrokeRenderOptions& options);
  // Drops the shapes of strokes that are gone, once as many were made as
  // were kept at the last trim.
  void _trimWhenDue();

  std::unordered_map<const StrokePointList*, Kept> _shapes;
  std::size_t _madeSinceTrim = 0;
};
