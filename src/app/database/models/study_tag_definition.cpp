/*
 * Maps a tag definition to and from JSON and makes renamed copies that keep the colour.
 */
#include "database/models/study_tag_definition.h"

#include "database/models/row_values.h"

tk::Json StudyTagDefinition::toJson() const {
  tk::Json json;
  json["name"] = name.toStdString();
  json["colorValue"] = RowValues::color(colorValue);
  return json;
}

StudyTagDefinition StudyTagDefinition::fromJson(const tk::Json& json) {
  StudyTagDefinition tag;
  // The check comes first because at() needs the member to exist; a skipped field keeps its
  // default.
  if (!RowValues::isAbsentOrNull(json, "name")) tag.name = tk::json::textForm(json.at("name"));
  if (!RowValues::isAbsentOrNull(json, "colorValue")) tag.colorValue = RowValues::colorAt(json, "colorValue");
  return tag;
}

StudyTagDefinition StudyTagDefinition::copyWith(QString newName) const { return {std::move(newName), colorValue}; }
