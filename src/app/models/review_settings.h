#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "models/custom_review_intervals.h"
#include "models/review_intensity.h"
#include "models/review_question_display_mode.h"
#include "toolkit/json/json.h"

// The user's review preferences, kept as one JSON document in the module
// setting "reviewSettings". Immutable: changes make a copy.
struct ReviewSettings {
  static inline const QString moduleName = QStringLiteral("reviewSettings");

  ReviewQuestionDisplayMode questionDisplayMode = ReviewQuestionDisplayMode::firstItem;
  bool repeatHardQuestions = true;
  ReviewIntensity reviewIntensity = ReviewIntensity::standard;
  // Study-set id to the id of its current review group.
  QMap<QString, QString> currentGroupIdByStudySetId;
  CustomReviewIntervals customReviewIntervals;

  struct Changes {
    std::optional<ReviewQuestionDisplayMode> questionDisplayMode;
    std::optional<bool> repeatHardQuestions;
    std::optional<ReviewIntensity> reviewIntensity;
    std::optional<QMap<QString, QString>> currentGroupIdByStudySetId;
    std::optional<CustomReviewIntervals> customReviewIntervals;
  };
  ReviewSettings copyWith(const Changes& changes) const;

  // None for a blank study-set id, a missing or a blank entry.
  std::optional<QString> getCurrentGroupId(const QString& studySetId) const;

  tk::Json toJson() const;
  // Never fails: what cannot be read takes its default, field by field.
  static ReviewSettings fromJson(const tk::Json& map);
  static ReviewSettings fromJsonString(const QString& text);

  bool operator==(const ReviewSettings&) const = default;

 private:
  static ReviewIntensity _parseReviewIntensity(const tk::Json& value);
  static QMap<QString, QString> _parseCurrentGroupMap(const tk::Json& value);
};
