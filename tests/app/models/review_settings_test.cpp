/*
 * Checks how review settings are read from JSON text and written back. Reading is tolerant: a
 * missing, mistyped or unknown value costs only its own field, which takes its default while the
 * rest of the document still counts. The defaults are also spelled out as literals, because
 * comparing with a default-constructed object alone would not notice a changed default. The last
 * case fixes the exact text written and then reads it back.
 */
#include "models/review_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(ReviewSettingsTest, BlankOrBrokenDocumentsGiveTheDefaults) {
  for (const char* text : {"", "   ", "not json", "[1,2]", "42"}) {
    // An array and a bare number are valid JSON but no objects, and they must end in the defaults
    // just as unparsable text does.
    const ReviewSettings settings = ReviewSettings::fromJsonString(QString::fromLatin1(text));
    EXPECT_EQ(settings, ReviewSettings{}) << text;
  }
  const ReviewSettings defaults;
  EXPECT_EQ(defaults.questionDisplayMode, ReviewQuestionDisplayMode::firstItem);
  EXPECT_TRUE(defaults.repeatHardQuestions);
  EXPECT_EQ(defaults.reviewIntensity, ReviewIntensity::standard);
  EXPECT_EQ(defaults.customReviewIntervals.hardIntervalMinutes(), 10);
  EXPECT_EQ(defaults.customReviewIntervals.normalIntervalMinutes(), 2880);
  EXPECT_EQ(defaults.customReviewIntervals.easyIntervalMinutes(), 7200);
}

TEST(ReviewSettingsTest, EachFieldIsReadOnItsOwn) {
  struct Case {
    const char* json;
    bool repeat;
    ReviewIntensity intensity;
    ReviewQuestionDisplayMode mode;
  };
  // Only a JSON boolean changes repeatHardQuestions: the string "false" and the number 0 both
  // leave it true. Enum names must match exactly, so " enhanced" with its leading space and
  // "AllItems" with its capital fall back to the defaults.
  const Case cases[] = {
      {R"({"repeatHardQuestions":"false"})", true, ReviewIntensity::standard, ReviewQuestionDisplayMode::firstItem},
      {R"({"repeatHardQuestions":false})", false, ReviewIntensity::standard, ReviewQuestionDisplayMode::firstItem},
      {R"({"repeatHardQuestions":0,"reviewIntensity":" enhanced"})", true, ReviewIntensity::standard,
       ReviewQuestionDisplayMode::firstItem},
      {R"({"reviewIntensity":"highFrequency","questionDisplayMode":"allItems"})", true, ReviewIntensity::highFrequency,
       ReviewQuestionDisplayMode::allItems},
      {R"({"reviewIntensity":7,"questionDisplayMode":"AllItems"})", true, ReviewIntensity::standard,
       ReviewQuestionDisplayMode::firstItem},
  };
  for (const auto& c : cases) {
    const ReviewSettings settings = ReviewSettings::fromJsonString(QString::fromUtf8(c.json));
    EXPECT_EQ(settings.repeatHardQuestions, c.repeat) << c.json;
    EXPECT_EQ(settings.reviewIntensity, c.intensity) << c.json;
    EXPECT_EQ(settings.questionDisplayMode, c.mode) << c.json;
  }
}

TEST(ReviewSettingsTest, CustomMinutesFallBackToTheirDefaultsWhenNotPositive) {
  struct Case {
    const char* value;
    qint64 minutes;
  };
  // A fractional number goes up to a whole minute, 2.5 to 3, while 0 and -5 give the default 10.
  // Text is trimmed and must hold a whole number, so " 45 " gives 45 but the string "2.5" gives
  // 10.
  const Case cases[] = {{"2.5", 3},        {"0", 10},        {"-5", 10},   {R"("0")", 10}, {R"("abc")", 10},
                        {R"(" 45 ")", 45}, {R"("2.5")", 10}, {"null", 10}, {"true", 10}};
  for (const auto& c : cases) {
    // The value is pasted in unquoted, so quotes inside the case decide whether the parser sees a
    // string or a number.
    const QString json = QStringLiteral(R"({"customReviewIntervals":{"hardIntervalMinutes":%1}})").arg(c.value);
    EXPECT_EQ(ReviewSettings::fromJsonString(json).customReviewIntervals.hardIntervalMinutes(), c.minutes) << c.value;
  }
}

TEST(ReviewSettingsTest, CurrentGroupsKeepTrimmedTextsAndDropBlanks) {
  const ReviewSettings settings = ReviewSettings::fromJsonString(
      QStringLiteral(R"({"currentGroupIdByStudySetId":{" s1 ":" g1 ","s2":"  ","s3":7,"":"g"}})"));
  // Keys and values are trimmed and the number 7 becomes the text "7". A blank value drops s2, and
  // a blank key drops its entry.
  EXPECT_EQ(settings.currentGroupIdByStudySetId, (QMap<QString, QString>{{"s1", "g1"}, {"s3", "7"}}));
  // The lookup trims its argument as well, so an id with spaces still finds the trimmed key.
  EXPECT_EQ(settings.getCurrentGroupId(" s1 "), QStringLiteral("g1"));
  EXPECT_EQ(settings.getCurrentGroupId(" "), std::nullopt);
  EXPECT_EQ(settings.getCurrentGroupId("s2"), std::nullopt);
}

TEST(ReviewSettingsTest, WritesTheFiveKeysInOrderAndReadsThemBack) {
  // An hour interval of 0 passed to copyWith becomes 1, whereas a 0 read from JSON gives the
  // default 10.
  ReviewSettings settings = ReviewSettings{}.copyWith({.questionDisplayMode = ReviewQuestionDisplayMode::allItems,
                                                       .reviewIntensity = ReviewIntensity::custom,
                                                       .currentGroupIdByStudySetId = QMap<QString, QString>{{"s", "g"}},
                                                       .customReviewIntervals = CustomReviewIntervals{}.copyWith(
                                                           {.hardIntervalMinutes = 0, .easyIntervalMinutes = 99})});
  EXPECT_EQ(tk::json::dump(settings.toJson()),
            QStringLiteral(R"({"questionDisplayMode":"allItems","repeatHardQuestions":true,"reviewIntensity":"custom",)"
                           R"("currentGroupIdByStudySetId":{"s":"g"},"customReviewIntervals":)"
                           R"({"hardIntervalMinutes":1,"normalIntervalMinutes":2880,"easyIntervalMinutes":99}})"));
  EXPECT_EQ(ReviewSettings::fromJson(settings.toJson()), settings);
}

}  // namespace
