/*
 * Converts a handwriting glyph to and from a map keyed by column name, and makes changed copies of
 * it. toMap and fromMap must agree on the key names, since a misspelt key would be read as
 * missing. Visibility is not part of the map: a glyph that was hidden comes back visible after a
 * round trip.
 */
#include "database/models/beautified_handwriting_glyph.h"

#include "database/models/position_type_storage.h"
#include "database/models/row_values.h"

namespace {

// QRgb holds alpha in its top byte, so the leading FF makes the black opaque; with 00 there the
// default would be fully transparent.
constexpr QRgb kOpaqueBlack = 0xFF000000;

// The fallback covers a missing or null colour only; a value that is present goes to colorAt,
// whatever it holds.
QRgb colorOr(const tk::Json& map, QRgb fallback) {
  return RowValues::isAbsentOrNull(map, "color") ? fallback : RowValues::colorAt(map, "color");
}

}  // namespace

tk::Json BeautifiedHandwritingGlyph::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["groupId"] = groupId.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["layerId"] = layerId.toStdString();
  map["pageNumber"] = pageNumber;
  map["positionType"] = positionTypeToStorage(positionType);
  map["text"] = text.toStdString();
  map["fontFamily"] = fontFamily.toStdString();
  map["fontSize"] = fontSize;
  map["lineHeight"] = lineHeight;
  map["color"] = RowValues::color(color);
  map["offsetX"] = offsetX;
  map["offsetY"] = offsetY;
  map["width"] = width;
  map["height"] = height;
  map["radian"] = radian;
  map["creationTime"] = RowValues::millis(creationTime);
  map["lastUpdateTime"] = RowValues::millis(lastUpdateTime);
  // Written as the glyph holds it and not raised here, so storing a glyph does not mark
  // unconverted coordinates as converted.
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

// Fields read through an Or helper have a default, so a row without fontSize and lineHeight gets
// 24 and 1.2; id, page and times are read without one. The initializers have to follow the order
// in which the struct declares its fields, so reordering them there means reordering them here. A
// missing coordinateUnitVersion becomes 0, just as the unit migration counts a null.
BeautifiedHandwritingGlyph BeautifiedHandwritingGlyph::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .groupId = RowValues::textOr(map, "groupId", {}),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .filePathName = tk::json::textAt(map, "filePathName"),
      .layerId = tk::json::textAt(map, "layerId"),
      .pageNumber = tk::json::integerAt(map, "pageNumber"),
      .positionType = parsePositionType(RowValues::memberOrNull(map, "positionType")),
      .text = RowValues::textOr(map, "text", {}),
      .fontFamily = RowValues::textOr(map, "fontFamily", QStringLiteral("NotoSansSC")),
      .fontSize = RowValues::realOr(map, "fontSize", 24),
      .lineHeight = RowValues::realOr(map, "lineHeight", 1.2),
      .color = colorOr(map, kOpaqueBlack),
      .offsetX = RowValues::realOr(map, "offsetX", 0),
      .offsetY = RowValues::realOr(map, "offsetY", 0),
      .width = RowValues::realOr(map, "width", 0),
      .height = RowValues::realOr(map, "height", 0),
      .radian = RowValues::realOr(map, "radian", 0),
      .creationTime = RowValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RowValues::timeAt(map, "lastUpdateTime"),
      .isVisible = true,
      .coordinateUnitVersion = RowValues::truncatedOr(map, "coordinateUnitVersion", 0),
  };
}

// Starts from a full copy, so text, fontFamily, lineHeight and coordinateUnitVersion are carried
// over as they are.
BeautifiedHandwritingGlyph BeautifiedHandwritingGlyph::copyWith(const Changes& changes) const {
  BeautifiedHandwritingGlyph copy = *this;
  copy.id = changes.id.value_or(id);
  copy.groupId = changes.groupId.value_or(groupId);
  copy.studySetId = changes.studySetId.value_or(studySetId);
  copy.filePathName = changes.filePathName.value_or(filePathName);
  copy.layerId = changes.layerId.value_or(layerId);
  copy.pageNumber = changes.pageNumber.value_or(pageNumber);
  copy.positionType = changes.positionType.value_or(positionType);
  // Only an empty optional keeps the old value; a given 0 is a real change and replaces it.
  copy.fontSize = changes.fontSize.value_or(fontSize);
  copy.color = changes.color.value_or(color);
  // New offsets and sizes must be in the unit that the original's coordinateUnitVersion stands
  // for, since that mark stays the same.
  copy.offsetX = changes.offsetX.value_or(offsetX);
  copy.offsetY = changes.offsetY.value_or(offsetY);
  copy.width = changes.width.value_or(width);
  copy.height = changes.height.value_or(height);
  copy.radian = changes.radian.value_or(radian);
  copy.isVisible = changes.isVisible.value_or(isVisible);
  copy.creationTime = changes.creationTime.value_or(creationTime);
  // The time does not advance by itself: a caller that wants the copy to count as updated has to
  // pass a new one.
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime);
  return copy;
}
