#include "utils/shifted_stroke_geometry.h"

#include "folira/drawpath/stroke_geometry_generator.h"
#include "utils/draw_path_info_of.h"
#include "utils/stroke_smoothing.h"

namespace shifted_stroke_geometry {

bool reuse(const DrawPath& source, const DrawPath& copy, QPointF originShift) {
  StrokeSmoothing::shareSmoothedPoints(source, copy);
  bool took = false;
  for (const bool invert : {false, true}) {
    // Geometry is told apart by the stroke and its colour, offset and width;
    // that copy and source have the same points shows in their own as well
    // as in the smoothed ones.
    const DrawPathInfoHost host{.invertCanvasColors = invert, .originShift = originShift, .ownPoints = true};
    took = StrokeGeometryGenerator::adoptShifted(drawPathInfoOf(source, host), drawPathInfoOf(copy, host)) || took;
  }
  return took;
}

}  // namespace shifted_stroke_geometry
