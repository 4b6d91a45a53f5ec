/*
 * Converts one piece of a cut rectangle to and from JSON, nesting its corner as an object of its
 * own.
 */
#include "database/models/rect_extract_pos.h"

tk::Json RectExtractPos::toMap() const {
  return tk::Json{{"pageNumber", pageNumber},
                  {"offset", tk::Json{{"dx", offset.x()}, {"dy", offset.y()}}},
                  {"width", width},
                  {"height", height}};
}

RectExtractPos RectExtractPos::fromMap(const tk::Json& map) {
  // An absent offset becomes null, so the failure surfaces when dx is read, not here.
  const tk::Json offset = map.value("offset", tk::Json());
  return RectExtractPos{.pageNumber = tk::json::integerAt(map, "pageNumber"),
                        .offset = QPointF(tk::json::realAt(offset, "dx"), tk::json::realAt(offset, "dy")),
                        .width = tk::json::realAt(map, "width"),
                        .height = tk::json::realAt(map, "height")};
}
