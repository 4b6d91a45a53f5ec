/*
 * Converts one page's share of a cut rectangle to and from JSON, leaving each piece to
 * RectExtractPos.
 */
#include "database/models/rect_extract_data.h"

tk::Json RectExtractData::toMap() const {
  tk::Json pieces = tk::Json::array();
  for (const auto& piece : rect) pieces.push_back(piece.toMap());
  return tk::Json{{"rect", pieces}, {"pageNumber", pageNumber}};
}

RectExtractData RectExtractData::fromMap(const tk::Json& map) {
  const tk::Json pieces = map.value("rect", tk::Json());
  // An absent rect has become null and fails here too; an empty array passes and gives no pieces.
  if (!pieces.is_array()) throw tk::JsonError("rect is not a JSON array");
  RectExtractData data{.pageNumber = tk::json::integerAt(map, "pageNumber")};
  for (const auto& piece : pieces) data.rect.push_back(RectExtractPos::fromMap(piece));
  return data;
}
