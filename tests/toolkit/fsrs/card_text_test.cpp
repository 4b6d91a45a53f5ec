/*
 * Checks that the card text reader and writer agree with the general JSON route, and that UTC
 * times are read and written exactly. Card texts go through both readers and the two outcomes, a
 * card or the name of an error type, are compared with each other, so the JSON route is the
 * standard and no expected card is spelled out. The time tests use fixed instants and Qt's own
 * formatter instead. Random input comes from fixed seeds, so a failure repeats with the same
 * standard library.
 */
#include "toolkit/fsrs/card_text.h"

#include <gtest/gtest.h>
#include <QDateTime>

#include <functional>
#include <limits>
#include <random>
#include <variant>

#include "toolkit/fsrs/scheduler.h"
#include "toolkit/fsrs/utc_time_text.h"

namespace {

using tk::fsrs::Card;
using tk::fsrs::CardText;
using tk::fsrs::Rating;
using tk::fsrs::State;
using tk::fsrs::UtcTimeText;

constexpr qint64 kT0 = 1'746'236'460'000;  // 2025-05-03T01:41:00.000Z

std::string jsonText(const Card& card) { return tk::json::dump(card.toJson()).toStdString(); }

// What a reader gives: a card or the type of its error.
std::variant<Card, std::string> outcomeOf(const std::function<Card()>& read) {
  try {
    return read();
  } catch (const tk::fsrs::CardFormatError&) {
    return std::string("format");
  } catch (const tk::JsonError&) {
    return std::string("json");
  }
}

std::variant<Card, std::string> readAsJson(const std::string& text) {
  // Parsing happens inside the lambda, so a syntax error reaches the catch clauses of outcomeOf
  // and becomes "json"; parsed outside, it would escape and end the test.
  return outcomeOf([&] { return Card::fromJson(tk::json::parse(std::string_view(text))); });
}

std::variant<Card, std::string> readAsCardText(const std::string& text) {
  return outcomeOf([&] { return CardText::read(text); });
}

std::vector<Card> answeredCards() {
  const tk::fsrs::Scheduler scheduler;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> grade(1, 4);
  std::vector<Card> cards;
  Card card = Card::fresh(96354, kT0);
  // Each card is answered exactly when it falls due, so the states come from a plausible history
  // and not from random fields.
  qint64 now = kT0;
  for (int i = 0; i < 3000; ++i) {
    card = scheduler.reviewCard(card, static_cast<Rating>(grade(random)), now).card;
    cards.push_back(card);
    now = card.due;
    // After 25 answers a fresh card takes over, first at i = 24, which keeps early learning states
    // in the sample. The clock is not set back: now still holds the due time of the card just
    // replaced.
    if (i % 25 == 24) card = Card::fresh(i, kT0 - i * 7'777'777'777LL);
  }
  return cards;
}

TEST(FsrsCardTextTest, WritesWhatTheJsonWriterWritesAndReadsItBack) {
  std::vector<Card> cards = answeredCards();
  const double extremes[] = {0.0, -0.0, 1e-7, 123456789012345678.0, 1e300, 0.1, 2.0 / 3.0,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (const double value : extremes) {
    // The times sit at awkward places: -86,400,001 is 1969-12-30T23:59:59.999Z, where division
    // that truncates toward zero would pick the wrong day, and lastReview is the last millisecond
    // of year 9999.
    cards.push_back({.cardId = -5, .state = State::relearning, .step = -1, .stability = value, .difficulty = value,
                     .due = -86'400'001, .lastReview = 253'402'300'799'999});
  }
  cards.push_back({.cardId = std::numeric_limits<qint64>::max(), .step = std::nullopt, .due = 0});
  for (const Card& card : cards) {
    const std::string text = jsonText(card);
    ASSERT_EQ(CardText::write(card).toStdString(), text);
    // The two readers are compared with each other and not with the source card, because NaN
    // equals nothing, itself included, and could not pass such a check.
    EXPECT_EQ(readAsCardText(text), readAsJson(text)) << text;
  }
}

// Texts of other writers and broken ones read as JSON reads them.
TEST(FsrsCardTextTest, ReadsEveryOtherTextAsTheJsonReaderDoes) {
  const std::string tail = R"(,"due":"2025-05-03T01:41:00.000Z","lastReview":null})";
  const std::string texts[] = {
      R"({"cardId":5,"state":2,"step":null,"stability":3,"difficulty":-0)" + tail,
      R"({"cardId":5,"state":2,"step":null,"stability":1E2,"difficulty":12345678901234567890)" + tail,
      R"({"cardId":5,"state":2,"step":null,"stability":1e999,"difficulty":5})",
      R"({"cardId":5,"state":2,"step":2147483648,"stability":3.5,"difficulty":5)" + tail,
      R"({"cardId":05,"state":2,"step":null,"stability":3.5,"difficulty":5)" + tail,
      R"({"cardId":5,"state":4,"step":null,"stability":3.5,"difficulty":5)" + tail,
      R"({"cardId":5,"state":2,"step":1.0,"stability":3.5,"difficulty":5)" + tail,
      R"({"cardId":5,"state":2,"step":null,"stability":"3","difficulty":5)" + tail,
      R"({"cardId":5,"state":2,"step":null,"stability":3.,"difficulty":5)" + tail,
      R"({ "cardId": 5, "state": 2, "step": null, "stability": 3.5, "difficulty": 5)" + tail,
      R"({"state":2,"cardId":5,"step":null,"stability":3.5,"difficulty":5)" + tail,
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5,"due":"2025-05-03T03:41:00.1234+02:00","lastReview":"2025-05-03T01:41:00Z"})",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5,"due":"2025-05-03T01:41:00\u005a","lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5,"due":"yesterday","lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5,"due":null,"lastReview":null})",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5)" + tail + " ",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5)" + tail + "x",
      R"({"cardId":5,"state":2,"step":null,"stability":3.5,"difficulty":5,"due":"2025-05-03T01:41:00.000Z"})",
      "[1]",
      "",
  };
  for (const std::string& text : texts) EXPECT_EQ(readAsCardText(text), readAsJson(text)) << text;
}

TEST(FsrsUtcTimeTextTest, ReadsTheIsoSpellingsAndRefusesTheRest) {
  const qint64 t = kT0;
  // Offsets are subtracted to reach UTC: 23:11 on 2 May at -0230 is 01:41 on 3 May. Fractions are
  // cut and not rounded, so .123999 gives 123 ms, and .5 means 500 ms.
  const std::pair<const char*, std::optional<qint64>> cases[] = {
      {"2025-05-03T01:41:00.000Z", t},
      {"2025-05-03T01:41:00Z", t},
      {"2025-05-03T01:41:00", t},
      {" 2025-05-03T01:41:00.5Z\n", t + 500},
      {"2025-05-03T01:41:00.123999Z", t + 123},
      {"2025-05-03T03:41:00+02:00", t},
      {"2025-05-02T23:11:00-0230", t},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-05-03T24:00:00Z", std::nullopt},
      {"2025-05-03T01:60:00Z", std::nullopt},
      {"2025-05-03T01:41:60Z", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"2025-05-03T01:41:00.Z", std::nullopt},
      {"2025-05-03T01:41:00+02:0", std::nullopt},
      {"2025-05-03T01:41:00+02", std::nullopt},
      {"2025-05-03T01:41:00ZZ", std::nullopt},
      {"2025-05-03 01:41:00Z", std::nullopt},
      {"2025-5-03T01:41:00Z", std::nullopt},
      {"-025-05-03T01:41:00Z", std::nullopt},
      {"2025-05-03T01:41", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UtcTimeText::parse(QString::fromLatin1(text)), expected) << text;
  // The first digit here is a full-width 2, which Unicode also classes as a digit. Latin-1 cannot
  // hold it, so the case stands outside the table.
  EXPECT_EQ(UtcTimeText::parse(QStringLiteral("２025-05-03T01:41:00Z")), std::nullopt);
}

TEST(FsrsUtcTimeTextTest, WritesEveryTimeAsItReadsIt) {
  std::mt19937_64 random(11);
  // The range runs from the start of year 1 to the end of year 9999, where a year has four digits
  // and the text is therefore 24 characters long.
  std::uniform_int_distribution<qint64> anyTime(-62'135'596'800'000, 253'402'300'799'999);
  for (int i = 0; i < 20000; ++i) {
    const qint64 time = anyTime(random);
    const QString text = UtcTimeText::format(time);
    ASSERT_EQ(text.size(), 24) << text.toStdString();
    ASSERT_EQ(UtcTimeText::parse(text), time) << text.toStdString();
    // Qt's formatter is an independent witness: a mistake shared by format and parse would still
    // pass the round trip above.
    ASSERT_EQ(text, QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")));
  }
  EXPECT_EQ(UtcTimeText::format(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
  EXPECT_EQ(UtcTimeText::format(kT0 + 7), QStringLiteral("2025-05-03T01:41:00.007Z"));
}

}  // namespace
