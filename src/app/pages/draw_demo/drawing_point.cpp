/*
 * Writes one sample as a JSON object with its position and pressure.
 */
#include "pages/draw_demo/drawing_point.h"

namespace draw_demo {

tk::Json DrawingPoint::toJson() const {
  return tk::Json{{"x", offset.x()}, {"y", offset.y()}, {"pressure", pressure}};
}

}  // namespace draw_demo
