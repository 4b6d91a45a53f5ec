#pragma once

#include "folira/drawpath/canvas_paint.h"
#include "folira/drawpath/draw_path_info.h"

#include <QPainterPath>

#include <optional>
#include <vector>

class QPainter;

struct StrokeRenderOptions {
  // Lets the segment geometry keep the meshes of this exact batch; hosts that
  // draw a changing subset every frame pass false.
  bool cacheStableStrokeBatch = true;
  // Markers screen instead of multiplying in the dark theme.
  bool darkMode = false;
};

// Draws strokes on any painter in its current transform: markers first,
// under fountain ink, under segment ink, whatever the list order. Colours
// are drawn as given. Finished ink on pixel devices repaints from the images
// of MeshRasterCache. UI thread only.
class StrokeRenderer {
 public:
  void renderStrokes(QPainter& canvas, const std::vector<DrawPathInfo>& strokes,
                     const StrokeRenderOptions& options = {}) const;
  // A cheaper approximation for interaction frames: long fountain strokes are
  // thinned to at most about 30 points of segment geometry.
  void renderFastPreview(QPainter& canvas, const std::vector<DrawPathInfo>& strokes, bool darkMode = false) const;

  static CanvasPaint createMarkerPaint(const DrawPathInfo& stroke, bool darkMode);
  // The filled area of a marker that is a dot or an exactly horizontal or
  // vertical line.
  static std::optional<QPainterPath> createOrthogonalMarkerAreaPath(const DrawPathInfo& stroke);
};
