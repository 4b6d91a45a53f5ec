/*
 * Turns a rectangle into four named numbers and back; QRectF takes left before top, unlike the
 * written order.
 */
#include "database/models/extension_name.h"

namespace ExtensionName {

tk::Json toMap(const QRectF& rect) {
  return tk::Json{{"top", rect.top()}, {"left", rect.left()}, {"width", rect.width()}, {"height", rect.height()}};
}

QRectF fromMap(const tk::Json& map) {
  return QRectF(tk::json::realAt(map, "left"), tk::json::realAt(map, "top"), tk::json::realAt(map, "width"),
                tk::json::realAt(map, "height"));
}

}  // namespace ExtensionName
