#include "database/models/study_tag_definition.h"

#include "database/models/record_values.h"

tk::Json StudyTagDefinition::toJson() const {
  tk::Json json;
  json["name"] = name.toStdString();
  json["colorValue"] = RecordValues::color(colorValue);
  return json;
}

StudyTagDefinition StudyTagDefinition::fromJson(const tk::Json& json) {
  StudyTagDefinition tag;
  if (!RecordValues::isAbsentOrNull(json, "name")) tag.name = tk::json::textForm(json.at("name"));
  if (!RecordValues::isAbsentOrNull(json, "colorValue")) tag.colorValue = RecordValues::colorAt(json, "colorValue");
  return tag;
}

StudyTagDefinition StudyTagDefinition::copyWith(QString newName) const { return {std::move(newName), colorValue}; }
