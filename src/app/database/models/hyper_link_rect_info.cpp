/*
 * Flattens a page number and its rectangle into one object, the rectangle's keys beside pageNumber
 * instead of nested below it.
 */
#include "database/models/hyper_link_rect_info.h"

#include "database/models/extension_name.h"

tk::Json HyperLinkRectInfo::toMap() const {
  tk::Json map{{"pageNumber", pageNumber}};
  map.update(ExtensionName::toMap(rect));
  return map;
}

HyperLinkRectInfo HyperLinkRectInfo::fromMap(const tk::Json& map) {
  return {tk::json::integerAt(map, "pageNumber"), ExtensionName::fromMap(map)};
}
