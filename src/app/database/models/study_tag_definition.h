#pragma once

#include "toolkit/json/json.h"

#include <QRgb>
#include <QString>

// An entry of the tag library: a tag's name and its colour. Study sets hold
// only the names.
struct StudyTagDefinition {
  // The colour of a tag that has none of its own.
  static constexpr QRgb defaultColorValue = 0xFFFFF0BF;

  QString name;
  QRgb colorValue = defaultColorValue;

  tk::Json toJson() const;
  // A missing name reads empty and any other value as its text form; a
  // missing colour reads defaultColorValue, any other value must be an integer.
  static StudyTagDefinition fromJson(const tk::Json& json);
  StudyTagDefinition copyWith(QString newName) const;
  bool operator==(const StudyTagDefinition&) const = default;
};
