/*
 * Maps the saved workspace layout of a study set to and from its row. The ids and the three
 * visibility flags are read without a fallback, while the rates and the coordinate unit version
 * have one, so a row lacking those still loads.
 */
#include "database/models/study_visual_info.h"

#include "database/models/record_values.h"

namespace {

// Gives each of the three views about a third of the width: 3 * 0.3333 = 0.9999.
constexpr double kRateOfAnUnsavedView = 0.3333;

}  // namespace

tk::Json StudyVisualInfo::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["documentVisible"] = RecordValues::flag(documentVisible);
  map["mindMapVisible"] = RecordValues::flag(mindMapVisible);
  map["cardVisible"] = RecordValues::flag(cardVisible);
  map["documentRate"] = documentRate;
  map["mindMapRate"] = mindMapRate;
  map["cardRate"] = cardRate;
  map["mindMapPosition"] = mindMapPosition.toStdString();
  map["mindMapCoordinateUnitVersion"] = mindMapCoordinateUnitVersion;
  return map;
}

// A missing mindMapCoordinateUnitVersion reads as 0, which keeps such matrices distinct from those
// marked 1 for millimetres.
StudyVisualInfo StudyVisualInfo::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .documentVisible = tk::json::flagAt(map, "documentVisible"),
      .mindMapVisible = tk::json::flagAt(map, "mindMapVisible"),
      .cardVisible = tk::json::flagAt(map, "cardVisible"),
      .documentRate = RecordValues::realOr(map, "documentRate", kRateOfAnUnsavedView),
      .mindMapRate = RecordValues::realOr(map, "mindMapRate", kRateOfAnUnsavedView),
      .cardRate = RecordValues::realOr(map, "cardRate", kRateOfAnUnsavedView),
      .mindMapPosition = RecordValues::textFormAt(map, "mindMapPosition"),
      .mindMapCoordinateUnitVersion = RecordValues::truncatedOr(map, "mindMapCoordinateUnitVersion", 0),
  };
}
