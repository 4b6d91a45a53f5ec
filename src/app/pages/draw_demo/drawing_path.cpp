/*
 * Creates ids for strokes, copies strokes and writes them as JSON.
 */
#include "pages/draw_demo/drawing_path.h"

#include <QUuid>

namespace draw_demo {

QString DrawingPath::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The copy keeps the id, which is how the painter matches a selected copy to its stroke; the
// points are copied by value.
std::shared_ptr<DrawingPath> DrawingPath::copyWith() const {
  return std::make_shared<DrawingPath>(DrawingPath{id, EBrushType::pen, color, baseStrokeWidth, opacity, points});
}

// The id is not written, and the brush type goes out as its enum number.
tk::Json DrawingPath::toJson() const {
  tk::Json pointMaps = tk::Json::array();
  for (const DrawingPoint& point : points) pointMaps.push_back(point.toJson());
  return tk::Json{{"brushType", int(brushType)},
                  {"color", quint32(color)},
                  {"baseStrokeWidth", baseStrokeWidth},
                  {"opacity", opacity},
                  {"points", pointMaps}};
}

DrawingPathList deepCopy(const DrawingPathList& paths) {
  DrawingPathList copies;
  copies.reserve(paths.size());
  for (const auto& path : paths) copies.push_back(path->copyWith());
  return copies;
}

}  // namespace draw_demo
