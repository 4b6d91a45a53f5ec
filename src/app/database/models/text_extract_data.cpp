/*
 * Turns a run of selected text into JSON and back. Both directions pass each rectangle through
 * ExtensionName, so a list is stored as an array of its rectangle maps.
 */
#include "database/models/text_extract_data.h"

#include "database/models/extension_name.h"

namespace {

tk::Json rectsToJson(const std::vector<QRectF>& rects) {
  tk::Json list = tk::Json::array();
  for (const auto& rect : rects) list.push_back(ExtensionName::toMap(rect));
  return list;
}

// The type is checked before the walk, so a missing or null list raises an error naming its key
// instead of passing as empty.
std::vector<QRectF> rectsFromJson(const tk::Json& list, const char* key) {
  if (!list.is_array()) throw tk::JsonError(std::string(key) + " is not a JSON array");
  std::vector<QRectF> rects;
  rects.reserve(list.size());
  for (const auto& rect : list) rects.push_back(ExtensionName::fromMap(rect));
  return rects;
}

}  // namespace

tk::Json TextExtractData::toMap() const {
  tk::Json map;
  map["text"] = text.toStdString();
  map["bounds"] = rectsToJson(bounds);
  map["charBounds"] = rectsToJson(charBounds);
  map["pageNumber"] = pageNumber;
  map["firstCharRect"] = ExtensionName::toMap(firstCharRect);
  map["lastChartRect"] = ExtensionName::toMap(lastChartRect);
  return map;
}

TextExtractData TextExtractData::fromMap(const tk::Json& map) {
  // Absent and null both arrive here as null and give an empty vector, as an empty array does; a
  // string or an object still raises.
  const tk::Json charBounds = map.value("charBounds", tk::Json());
  return TextExtractData{
      .text = tk::json::textAt(map, "text"),
      .bounds = rectsFromJson(map.value("bounds", tk::Json()), "bounds"),
      .charBounds = charBounds.is_null() ? std::vector<QRectF>{} : rectsFromJson(charBounds, "charBounds"),
      .pageNumber = tk::json::integerAt(map, "pageNumber"),
      .firstCharRect = ExtensionName::fromMap(map.value("firstCharRect", tk::Json())),
      .lastChartRect = ExtensionName::fromMap(map.value("lastChartRect", tk::Json()))};
}
