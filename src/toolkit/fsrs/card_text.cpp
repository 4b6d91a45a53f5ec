/*
 * Writes and reads a card's JSON text without building a JSON document in the usual case. Writing
 * appends the fields in a fixed order; readCanonical matches that exact layout, moving a
 * CanonicalReader's cursor through the text. On any deviation CardText::read starts again with the
 * JSON parser and Card::fromJson, which alone decide what is an error. The key texts here and in
 * Card::toJson must therefore change together: a mismatch in the reader costs the short path, one
 * in the writer changes the stored text.
 */
#include "toolkit/fsrs/card_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/detail/conversions/to_chars.hpp>

#include "toolkit/fsrs/utc_time_text.h"

namespace tk::fsrs {

namespace {

void appendInteger(std::string& text, qint64 value) {
  // The longest qint64, with its sign, takes 20 characters, so the conversion cannot run out of
  // room. No terminating null is written, hence the explicit length.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

// The number as the JSON writer spells it.
void appendReal(std::string& text, double value) {
  // JSON has no spelling for NaN or infinity; such a value is stored as null and comes back as
  // none.
  if (!std::isfinite(value)) {
    text += "null";
    return;
  }
  char digits[64];
  // Keeps a whole number recognisable as a real: 1.0 is written as 1.0, where std::to_chars would
  // give 1.
  const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, static_cast<std::size_t>(end - digits));
}

void appendOptionalReal(std::string& text, const std::optional<double>& value) {
  if (value) {
    appendReal(text, *value);
  } else {
    text += "null";
  }
}

// Nothing is escaped here, so the formatted time must hold no quote, backslash or control
// character.
void appendTime(std::string& text, qint64 millis) {
  text += '"';
  text += UtcTimeText::formatAscii(millis);
  text += '"';
}

// Reads the text that write() gives: its keys in its order, no spaces, no
// escapes. Any other spelling, and any value it cannot read exactly as the
// JSON reader would, stops it: the caller then reads the text as JSON.
class CanonicalReader {
 public:
  explicit CanonicalReader(std::string_view text) : _text(text) {}

  // Moves the cursor only on a match. Near the end substr returns a shorter piece, which compares
  // unequal instead of failing.
  bool take(std::string_view expected) {
    if (_text.substr(_at, expected.size()) != expected) return false;
    _at += expected.size();
    return true;
  }
  bool atEnd() const { return _at == _text.size(); }

  std::optional<qint64> integer() {
    const std::string_view number = numberText();
    // Eighteen characters hold at most 999999999999999999, which fits a qint64, so the conversion
    // below cannot overflow and needs no error check. Longer numbers are left to the JSON reader
    // even where they would fit.
    if (number.empty() || isReal(number) || number.size() > 18) return std::nullopt;
    qint64 value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
  }
  // Nothing when the text holds no number there; none for null. A number
  // spelt as an integer is read as one and then converted, as by the JSON
  // reader ("-0" is 0).
  std::optional<std::optional<double>> optionalReal() {
    if (take("null")) return std::optional<double>();
    const std::size_t start = _at;
    const std::string_view number = numberText();
    if (number.empty()) return std::nullopt;
    if (!isReal(number)) {
      // numberText has already moved past the number, so the cursor goes back for integer() to
      // read it again.
      _at = start;
      const auto value = integer();
      if (!value) return std::nullopt;
      return std::optional<double>(static_cast<double>(*value));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Catches a number outside the range of double, such as 1e999, and leaves it to the JSON
    // reader.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return std::optional<double>(value);
  }
  // As in the other optional readers, an empty outer value means stop, while an empty inner value
  // means the text held null.
  std::optional<std::optional<int>> optionalSmallInteger() {
    if (take("null")) return std::optional<int>();
    const auto value = integer();
    if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min()) {
      return std::nullopt;
    }
    return std::optional<int>(static_cast<int>(*value));
  }
  std::optional<std::optional<qint64>> optionalTime() {
    if (take("null")) return std::optional<qint64>();
    if (!take("\"")) return std::nullopt;
    // An escaped quote would end this search too early, but its backslash then lies inside the
    // piece and the loop below gives up.
    const std::size_t close = _text.find('"', _at);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = _text.substr(_at, close - _at);
    for (const char c : inside) {
      // These characters need JSON unescaping, are illegal in a JSON string or need UTF-8
      // decoding. What remains is plain ASCII, which Latin-1 conversion leaves unchanged.
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
        return std::nullopt;
      }
    }
    const auto time = UtcTimeText::parse(QString::fromLatin1(inside.data(), qsizetype(inside.size())));
    if (!time) return std::nullopt;
    _at = close + 1;
    return std::optional<qint64>(*time);
  }

 private:
  // The longest run of characters of a JSON number, checked by its grammar.
  std::string_view numberText() {
    // Works on a local position and moves the cursor only on success. For "-12.5e3," the integer
    // part ends at 3, the fraction at 5 and the exponent at 7, leaving the cursor on the comma.
    const std::size_t start = _at;
    std::size_t at = _at;
    const auto digitsFrom = [&](std::size_t from) {
      std::size_t end = from;
      while (end < _text.size() && _text[end] >= '0' && _text[end] <= '9') ++end;
      return end;
    };
    if (at < _text.size() && _text[at] == '-') ++at;
    const std::size_t integerEnd = digitsFrom(at);
    // JSON allows no leading zeros: 0.5 passes, 007 does not. The first test also keeps _text[at]
    // within bounds.
    if (integerEnd == at || (_text[at] == '0' && integerEnd - at > 1)) return {};
    at = integerEnd;
    if (at < _text.size() && _text[at] == '.') {
      const std::size_t fractionEnd = digitsFrom(at + 1);
      if (fractionEnd == at + 1) return {};
      at = fractionEnd;
    }
    if (at < _text.size() && (_text[at] == 'e' || _text[at] == 'E')) {
      ++at;
      if (at < _text.size() && (_text[at] == '+' || _text[at] == '-')) ++at;
      const std::size_t exponentEnd = digitsFrom(at);
      if (exponentEnd == at) return {};
      at = exponentEnd;
    }
    _at = at;
    return _text.substr(start, at - start);
  }
  static bool isReal(std::string_view number) { return number.find_first_of(".eE") != std::string_view::npos; }

  std::string_view _text;
  std::size_t _at = 0;
};

// Each field is tested before the next key is taken, so the first deviation ends the attempt. The
// cursor may then stand anywhere, and the reader must not be used further.
std::optional<Card> readCanonical(std::string_view text) {
  CanonicalReader reader(text);
  if (!reader.take(R"({"cardId":)")) return std::nullopt;
  const auto cardId = reader.integer();
  if (!cardId || !reader.take(R"(,"state":)")) return std::nullopt;
  const auto state = reader.integer();
  if (!state || *state < 1 || *state > 3 || !reader.take(R"(,"step":)")) return std::nullopt;
  const auto step = reader.optionalSmallInteger();
  if (!step || !reader.take(R"(,"stability":)")) return std::nullopt;
  const auto stability = reader.optionalReal();
  if (!stability || !reader.take(R"(,"difficulty":)")) return std::nullopt;
  const auto difficulty = reader.optionalReal();
  if (!difficulty || !reader.take(R"(,"due":)")) return std::nullopt;
  const auto due = reader.optionalTime();
  // A null due time parses here but is not a valid card; giving up lets Card::fromJson raise the
  // error.
  if (!due || !*due || !reader.take(R"(,"lastReview":)")) return std::nullopt;
  const auto lastReview = reader.optionalTime();
  // Even a trailing line break sends the text to the JSON reader.
  if (!lastReview || !reader.take("}") || !reader.atEnd()) return std::nullopt;
  return Card{.cardId = *cardId,
              .state = static_cast<State>(*state),
              .step = *step,
              .stability = *stability,
              .difficulty = *difficulty,
              .due = **due,
              .lastReview = *lastReview};
}

}  // namespace

QString CardText::write(const Card& card) {
  std::string text;
  // A starting capacity, not a limit.
  text.reserve(160);
  text += R"({"cardId":)";
  appendInteger(text, card.cardId);
  text += R"(,"state":)";
  appendInteger(text, static_cast<int>(card.state));
  text += R"(,"step":)";
  if (card.step) {
    appendInteger(text, *card.step);
  } else {
    text += "null";
  }
  text += R"(,"stability":)";
  appendOptionalReal(text, card.stability);
  text += R"(,"difficulty":)";
  appendOptionalReal(text, card.difficulty);
  text += R"(,"due":)";
  appendTime(text, card.due);
  text += R"(,"lastReview":)";
  if (card.lastReview) {
    appendTime(text, *card.lastReview);
  } else {
    text += "null";
  }
  text += '}';
  return QString::fromLatin1(text);
}

Card CardText::read(std::string_view text) {
  // A text with state 4, for example, yields nothing here and then raises the CardFormatError for
  // "state" in the line below.
  if (auto card = readCanonical(text)) return *card;
  return Card::fromJson(tk::json::parse(text));
}

}  // namespace tk::fsrs
