/*
 * Converts a stroke on a review card to and from a row map. Reading starts with a check of the
 * width unit and refuses the row unless its widths are in millimetres. After that the pen fields
 * and the points text are copied without being interpreted; of the enumerated values only the side
 * is checked against its range.
 */
#include "database/models/review_draw_path.h"

#include "database/models/record_values.h"
#include "base/format_error.h"

namespace {

void requireMillimetreWidths(const tk::Json& map) {
  // An absent or null version counts as 0 and is refused like any other number but 1; a value that
  // is not an integer already fails inside integerOr.
  if (RecordValues::integerOr(map, "unitVersion", 0) == 1) return;
  // Read in its text form so that a row with an absent or numeric id still gets this error and not
  // one about the id.
  const QString id = RecordValues::textFormAt(map, "id");
  throw FormatError(QStringLiteral("复习笔迹 ") + id + QStringLiteral(" 的尺寸单位尚未迁移，拒绝按错误宽度加载"));
}

}  // namespace

tk::Json ReviewDrawPath::toMap() const {
  tk::Json map;
  map["strokeAlgorithmVersion"] = strokeAlgorithmVersion;
  map["traceCalmness"] = traceCalmness;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["reviewCardId"] = reviewCardId.toStdString();
  map["side"] = RecordValues::index(side);
  map["brushType"] = brushType;
  map["pathType"] = pathType;
  map["positionType"] = positionType;
  map["colorValue"] = colorValue;
  map["baseStrokeWidth"] = baseStrokeWidth;
  map["unitVersion"] = unitVersion;
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  map["opacity"] = opacity;
  map["pointsJson"] = pointsJson.toStdString();
  map["offsetX"] = offsetX;
  map["offsetY"] = offsetY;
  map["width"] = width;
  map["height"] = height;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

ReviewDrawPath ReviewDrawPath::fromMap(const tk::Json& map) {
  // Has to come before the members are read: a width in another unit is still a valid number and
  // would load at the wrong size unnoticed.
  requireMillimetreWidths(map);
  // The unit version can be the constant 1 because the check above let nothing else through. Rows
  // without a coordinate unit or stroke algorithm version get 0, and those without traceCalmness
  // get 0.3, so such rows still load; the other members are required.
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .reviewCardId = tk::json::textAt(map, "reviewCardId"),
      .side = RecordValues::indexAt<ReviewCardSide>(map, "side", kReviewCardSideCount),
      .brushType = tk::json::integerAt(map, "brushType"),
      .pathType = tk::json::integerAt(map, "pathType"),
      .positionType = tk::json::integerAt(map, "positionType"),
      .colorValue = tk::json::integerAt(map, "colorValue"),
      .baseStrokeWidth = tk::json::realAt(map, "baseStrokeWidth"),
      .unitVersion = 1,
      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0),
      .strokeAlgorithmVersion = RecordValues::truncatedOr(map, "strokeAlgorithmVersion", 0),
      .traceCalmness = RecordValues::realOr(map, "traceCalmness", 0.3),
      .opacity = tk::json::integerAt(map, "opacity"),
      .pointsJson = tk::json::textAt(map, "pointsJson"),
      .offsetX = tk::json::realAt(map, "offsetX"),
      .offsetY = tk::json::realAt(map, "offsetY"),
      .width = tk::json::realAt(map, "width"),
      .height = tk::json::realAt(map, "height"),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
  };
}
