/*
 * Converts review settings to and from JSON and makes changed copies. Reading goes from text to a
 * parsed value to single fields, and each stage falls back to defaults, so one bad field does not
 * cost the others.
 */
#include "models/review_settings.h"

namespace {

const tk::Json& memberOrNull(const tk::Json& map, const char* key) {
  // Static, so the returned reference stays valid after the call.
  static const tk::Json null;
  return map.contains(key) ? map.at(key) : null;
}

QString trimmedTextOf(const tk::Json& value) {
  return value.is_null() ? QString() : tk::json::textForm(value).trimmed();
}

}  // namespace

ReviewSettings ReviewSettings::copyWith(const Changes& changes) const {
  ReviewSettings copy = *this;
  copy.questionDisplayMode = changes.questionDisplayMode.value_or(questionDisplayMode);
  copy.repeatHardQuestions = changes.repeatHardQuestions.value_or(repeatHardQuestions);
  copy.reviewIntensity = changes.reviewIntensity.value_or(reviewIntensity);
  // The given map replaces the old one whole, without merging; an empty map therefore clears all
  // current groups.
  if (changes.currentGroupIdByStudySetId) copy.currentGroupIdByStudySetId = *changes.currentGroupIdByStudySetId;
  if (changes.customReviewIntervals) copy.customReviewIntervals = *changes.customReviewIntervals;
  return copy;
}

std::optional<QString> ReviewSettings::getCurrentGroupId(const QString& studySetId) const {
  // Parsed keys are stored trimmed, so the lookup trims too.
  const QString key = studySetId.trimmed();
  if (key.isEmpty()) return std::nullopt;
  // A missing key gives an empty string, which the next check turns into none.
  const QString groupId = currentGroupIdByStudySetId.value(key).trimmed();
  if (groupId.isEmpty()) return std::nullopt;
  return groupId;
}

tk::Json ReviewSettings::toJson() const {
  tk::Json groups = tk::Json::object();
  for (auto it = currentGroupIdByStudySetId.cbegin(); it != currentGroupIdByStudySetId.cend(); ++it) {
    groups[it.key().toStdString()] = it.value().toStdString();
  }
  tk::Json map = tk::Json::object();
  map["questionDisplayMode"] = questionDisplayMode == ReviewQuestionDisplayMode::allItems ? "allItems" : "firstItem";
  map["repeatHardQuestions"] = repeatHardQuestions;
  map["reviewIntensity"] = toString(reviewIntensity).toStdString();
  map["currentGroupIdByStudySetId"] = groups;
  map["customReviewIntervals"] = customReviewIntervals.toJson();
  return map;
}

ReviewIntensity ReviewSettings::_parseReviewIntensity(const tk::Json& value) {
  if (!value.is_string()) return ReviewIntensity::standard;
  const QString name = QString::fromStdString(value.get<std::string>());
  // Trimming serves only the blank test. The lookup gets the name as stored, so "enhanced" with a
  // leading space falls back to standard.
  if (name.trimmed().isEmpty()) return ReviewIntensity::standard;
  return reviewIntensityFromName(name).value_or(ReviewIntensity::standard);
}

QMap<QString, QString> ReviewSettings::_parseCurrentGroupMap(const tk::Json& value) {
  QMap<QString, QString> groups;
  if (!value.is_object()) return groups;
  for (const auto& [key, groupId] : value.items()) {
    const QString studySetId = QString::fromStdString(key).trimmed();
    const QString group = trimmedTextOf(groupId);
    // Keys that differ only in outer spaces fall together, and the one visited later wins.
    if (!studySetId.isEmpty() && !group.isEmpty()) groups.insert(studySetId, group);
  }
  return groups;
}

ReviewSettings ReviewSettings::fromJson(const tk::Json& map) {
  ReviewSettings settings;
  if (!map.is_object()) return settings;
  const tk::Json& mode = memberOrNull(map, "questionDisplayMode");
  if (mode.is_string() && mode.get<std::string>() == "allItems") {
    settings.questionDisplayMode = ReviewQuestionDisplayMode::allItems;
  }
  const tk::Json& repeat = memberOrNull(map, "repeatHardQuestions");
  // Only a JSON false turns this off; a missing member, null, 0 or the text "false" leaves it on.
  settings.repeatHardQuestions = !(repeat.is_boolean() && !repeat.get<bool>());
  settings.reviewIntensity = _parseReviewIntensity(memberOrNull(map, "reviewIntensity"));
  settings.currentGroupIdByStudySetId = _parseCurrentGroupMap(memberOrNull(map, "currentGroupIdByStudySetId"));
  settings.customReviewIntervals = CustomReviewIntervals::fromJson(memberOrNull(map, "customReviewIntervals"));
  return settings;
}

ReviewSettings ReviewSettings::fromJsonString(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  const auto decoded = tk::json::tryParse(text.toStdString());
  if (!decoded) return {};
  // Valid JSON that is not an object, such as a list, still ends in defaults there.
  return fromJson(*decoded);
}
