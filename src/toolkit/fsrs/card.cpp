/*
 * Converts a card to a JSON object and back. Reading goes through small helpers that look up a
 * key, check its JSON type and throw a CardFormatError naming the key at the first mismatch. An
 * absent optional value is written as null, and its key must still be there when it is read.
 */
#include "toolkit/fsrs/card.h"

#include "toolkit/fsrs/utc_time_text.h"

namespace tk::fsrs {

namespace {

// The result refers into map, so map must outlive it.
const Json& member(const Json& map, const char* key) {
  if (!map.contains(key)) throw CardFormatError(std::string("FSRS card state lacks \"") + key + "\"");
  return map.at(key);
}

[[noreturn]] void refuse(const char* key) {
  throw CardFormatError(std::string("FSRS card state has an invalid \"") + key + "\"");
}

qint64 integerOf(const Json& map, const char* key) {
  const Json& value = member(map, key);
  // A number spelt with a fraction, such as 2.0, is refused too.
  if (!value.is_number_integer()) refuse(key);
  return value.get<qint64>();
}

std::optional<double> optionalRealOf(const Json& map, const char* key) {
  const Json& value = member(map, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) refuse(key);
  return value.get<double>();
}

std::optional<qint64> optionalTimeOf(const Json& map, const char* key) {
  const Json& value = member(map, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) refuse(key);
  const auto time = UtcTimeText::parse(QString::fromStdString(value.get<std::string>()));
  if (!time) refuse(key);
  return time;
}

Json optionalJson(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Card Card::fresh(qint64 cardId, qint64 due) { return {.cardId = cardId, .due = due}; }

Json Card::toJson() const {
  Json map = Json::object();
  map["cardId"] = cardId;
  // The enumerator numbers are part of the stored format; renumbering State would change the
  // meaning of saved cards.
  map["state"] = static_cast<int>(state);
  map["step"] = optionalJson(step);
  map["stability"] = optionalJson(stability);
  map["difficulty"] = optionalJson(difficulty);
  map["due"] = UtcTimeText::formatAscii(due);
  map["lastReview"] = lastReview ? Json(UtcTimeText::formatAscii(*lastReview)) : Json(nullptr);
  return map;
}

Card Card::fromJson(const Json& map) {
  if (!map.is_object()) throw CardFormatError("FSRS card state is not an object");
  const qint64 state = integerOf(map, "state");
  // Checked before the cast below, so that only the declared enumerators 1 to 3 can result.
  if (state < 1 || state > 3) refuse("state");
  const Json& step = member(map, "step");
  if (!step.is_null() && !step.is_number_integer()) refuse("step");
  const auto due = optionalTimeOf(map, "due");
  // The helper lets null through, but a card must have a due time.
  if (!due) refuse("due");
  // The remaining fields are checked while the result is built, so with several bad fields state,
  // step and due are reported ahead of cardId.
  return {
      .cardId = integerOf(map, "cardId"),
      .state = static_cast<State>(state),
      .step = step.is_null() ? std::nullopt : std::optional<int>(step.get<int>()),
      .stability = optionalRealOf(map, "stability"),
      .difficulty = optionalRealOf(map, "difficulty"),
      .due = *due,
      .lastReview = optionalTimeOf(map, "lastReview"),
  };
}

}  // namespace tk::fsrs
