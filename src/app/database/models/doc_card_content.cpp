/*
 * Moves a card content to and from its row map, and reads and writes the canvas size that canvas
 * contents keep in their position text. The two extract lists are packed as JSON text by listText
 * and unpacked by listAt, with each item supplying its own map. Reading a size finds the stored
 * object, takes each number from it and clamps it; writing uses the same clamps, so reader and
 * writer agree on the limits.
 */
#include "database/models/doc_card_content.h"

#include "database/models/record_values.h"
#include "toolkit/storage/stored_path.h"

#include <cmath>

namespace {

template <typename Item>
tk::Json listText(const std::vector<Item>& items) {
  // Starting from an array makes an empty list come out as "[]" instead of null.
  tk::Json list = tk::Json::array();
  for (const auto& item : items) list.push_back(item.toMap());
  return list.dump();
}

template <typename Item>
std::vector<Item> listAt(const tk::Json& map, const char* key) {
  const tk::Json list = RecordValues::jsonListAt(map, key);
  std::vector<Item> items;
  items.reserve(list.size());
  for (const auto& item : list) {
    // One bad entry fails the whole content instead of being dropped, so a damaged list cannot be
    // loaded short and then saved that way.
    if (!item.is_object()) throw tk::JsonError(std::string(key) + " holds an entry that is no object");
    items.push_back(Item::fromMap(item));
  }
  return items;
}

// A member as a real, or none when it is absent or no number.
std::optional<double> numberMember(const tk::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return tk::json::toOptionalReal(*it);
}

// The finite test has to come first, because std::max would hand a NaN or an infinite width
// straight through. A width of 0.4 becomes 1, while NaN becomes the fallback.
double clampedWidth(double width, double fallback) {
  if (!std::isfinite(width)) return fallback;
  return std::max(width, kCardCanvasMinWidth);
}

// As for the width, but with a fixed fallback: 10 rises to the minimum of about 42.3 mm, and NaN
// gives the default of about 105.8 mm.
double clampedHeight(double height) {
  if (!std::isfinite(height)) return kCardCanvasDefaultHeight;
  return std::max(height, kCardCanvasMinHeight);
}

// The object that holds "width" and "height", or none.
std::optional<tk::Json> storedSizeObject(const DocCardContent& content) {
  // Other content types keep a view matrix in the same field, which must not be taken for a size.
  if (content.type != EPickType::canvas || content.position.trimmed().isEmpty()) return std::nullopt;
  const auto decoded = tk::json::tryParse(content.position.toStdString());
  if (!decoded || !decoded->is_object()) return std::nullopt;
  // Two shapes are accepted: the size under "canvasSize", or width and height directly on the
  // outer object when that member is absent or null. A "canvasSize" of some other kind, such as a
  // number, gives none and does not fall back to the outer object.
  const tk::Json canvasSize = decoded->value("canvasSize", tk::Json());
  const tk::Json& sizeObject = canvasSize.is_null() ? *decoded : canvasSize;
  if (!sizeObject.is_object()) return std::nullopt;
  return sizeObject;
}

}  // namespace

tk::Json DocCardContent::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["cardId"] = cardId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["studysetId"] = studysetId.toStdString();
  map["type"] = RecordValues::index(type);
  map["color"] = color;
  map["textExtractData"] = listText(textExtractData);
  map["rectExtractData"] = listText(rectExtractData);
  map["pickText"] = pickText.toStdString();
  map["styledTextJson"] = styledTextJson.toStdString();
  map["extractPicture"] = extractPicture.toStdString();
  map["position"] = position.toStdString();
  map["creationTime"] = RecordValues::millis(creationTime);
  map["sortIndex"] = sortIndex;
  map["includeHyperLinks"] = RecordValues::textListJsonText(includeHyperLinks);
  // The key is written even without a style, as null, so the map has the same keys for every
  // content.
  map["extractDisplayStyle"] = extractDisplayStyle ? tk::Json(RecordValues::index(*extractDisplayStyle)) : tk::Json();
  return map;
}

DocCardContent DocCardContent::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return DocCardContent{.id = textAt(map, "id"),
                        .cardId = textAt(map, "cardId"),
                        .studysetId = textAt(map, "studysetId"),
                        .type = RecordValues::indexAt<EPickType>(map, "type", kEPickTypeCount),
                        .color = static_cast<quint32>(integerAt(map, "color")),
                        .pickText = textAt(map, "pickText"),
                        .styledTextJson = optionalTextAt(map, "styledTextJson").value_or(QString()),
                        .extractPicture = textAt(map, "extractPicture"),
                        .position = textAt(map, "position"),
                        .creationTime = RecordValues::timeAt(map, "creationTime"),
                        .sortIndex = integerAt(map, "sortIndex"),
                        .filePathName = textAt(map, "filePathName"),
                        .textExtractData = listAt<TextExtractData>(map, "textExtractData"),
                        .includeHyperLinks = RecordValues::textListAt(map, "includeHyperLinks"),
                        .rectExtractData = listAt<RectExtractData>(map, "rectExtractData"),
                        .extractDisplayStyle = RecordValues::optionalIndexAt<EExtractDisplayStyle>(
                            map, "extractDisplayStyle", kEExtractDisplayStyleCount)};
}

// Only the four fields in Changes can differ from the original. An unset optional keeps the old
// value, while a set but empty text or list clears the field.
DocCardContent DocCardContent::copyWith(const Changes& changes) const {
  DocCardContent copy = *this;
  if (changes.cardId) copy.cardId = *changes.cardId;
  if (changes.includeHyperLinks) copy.includeHyperLinks = *changes.includeHyperLinks;
  if (changes.pickText) copy.pickText = *changes.pickText;
  if (changes.rectExtractData) copy.rectExtractData = *changes.rectExtractData;
  return copy;
}

std::optional<QString> DocCardContent::resolveExtractPicturePath(const QString& studySetFolder) const {
  return tk::StoredPath::resolve(studySetFolder, extractPicture);
}

QSizeF resolveCardCanvasContentSize(const DocCardContent& content, std::optional<double> fallbackWidth) {
  // This width stands in when none is stored. Without a usable fallback it is the default of 127
  // mm, and a fallback below the minimum is raised to it.
  double width = fallbackWidth && std::isfinite(*fallbackWidth) ? *fallbackWidth : kCardCanvasDefaultWidth;
  width = std::max(width, kCardCanvasMinWidth);
  const auto size = storedSizeObject(content);
  if (!size) return {width, kCardCanvasDefaultHeight};
  const auto storedWidth = numberMember(*size, "width");
  const auto storedHeight = numberMember(*size, "height");
  // Width and height are settled separately, so a stored object with only a width keeps it and
  // takes the default height. With a fallback of 200, a stored width of 0.5 gives 1, not 200,
  // since a stored number goes before the fallback even when it has to be raised.
  return {storedWidth ? clampedWidth(*storedWidth, width) : width,
          storedHeight ? clampedHeight(*storedHeight) : kCardCanvasDefaultHeight};
}

// Sizes that are not finite or too small are corrected before they are stored: a NaN width with a
// height of 10 is written as 127 by about 42.3.
QString encodeCardCanvasContentSize(const QSizeF& size) {
  const tk::Json json{{"canvasSize", tk::Json{{"width", clampedWidth(size.width(), kCardCanvasDefaultWidth)},
                                              {"height", clampedHeight(size.height())}}}};
  return tk::json::dump(json);
}
