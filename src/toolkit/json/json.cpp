/*
 * Reads, checks and writes JSON values, turning failures into JsonError with short messages. Text
 * passes a bracket count before it reaches a parser, and a value passes a depth check before it is
 * written, since both steps recurse. QuickReader gets the first try at a text and the library's
 * parser takes what it declines. The member readers all fetch through member() and leave type
 * checks to the converters, so errors name the key in one form.
 */
#include "toolkit/json/json.h"

#include "toolkit/json/json_quick_reader.h"
#include "toolkit/json/json_quick_writer.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tk::json {

namespace {

// How much of a value or of the library's message an error shows: stored
// values can be huge, and a message must not copy them.
constexpr std::size_t kShownLength = 64;

// Longer text keeps its first 64 bytes plus "...", 67 in all.
std::string shortened(std::string text) {
  if (text.size() > kShownLength) text.replace(kShownLength, std::string::npos, "...");
  return text;
}

// The type of the value, and for a scalar the start of its JSON form.
std::string described(const Json& value) {
  if (value.is_structured()) return value.type_name();
  if (!value.is_string()) return value.dump();
  const std::string& text = value.get_ref<const std::string&>();
  const Json start = text.substr(0, kShownLength);
  // The cut counts bytes and may split a UTF-8 character; the replace handler keeps dump() from
  // throwing on the broken rest.
  return std::string("string ") + start.dump(-1, ' ', false, Json::error_handler_t::replace) +
         (text.size() > kShownLength ? "..." : "");
}

// Builds messages such as: JSON value "x" is not a number: string "abc". An empty key leaves the
// name out.
[[noreturn]] void fail(std::string_view key, const char* expected, const Json& value) {
  std::string message = "JSON value";
  if (!key.empty()) message += " \"" + shortened(std::string(key)) + "\"";
  message += " is not ";
  message += expected;
  message += ": ";
  message += described(value);
  throw JsonError(message);
}

[[noreturn]] void failDeeperThanLimit() {
  throw JsonError("JSON value nests deeper than " + std::to_string(maxDepth) + " arrays and objects");
}

// Where the string whose text starts at the index ends: at its closing
// quote, the first one after an even run of backslashes, or at the end of
// the text. Strings hold most of a large text, so they are crossed by a
// search for quotes rather than byte by byte.
std::size_t closingQuote(std::string_view text, std::size_t start) {
  // In a\"b" the quote at 2 follows one backslash and is escaped, so the search resumes at 3 and
  // returns 4. Backslashes before start are not counted.
  for (std::size_t from = start;;) {
    const std::size_t quote = text.find('"', from);
    if (quote == std::string_view::npos) return text.size();
    std::size_t backslashes = 0;
    while (quote - backslashes > start && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    from = quote + 1;
  }
}

// Counts brackets outside strings, without building anything.
bool nestsTooDeep(std::string_view text) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // The loop's ++i then steps past the closing quote; for an unclosed string it ends the scan.
      i = closingQuote(text, i + 1);
    } else if (c == '[' || c == '{') {
      // Depth 512 passes and the 513th open bracket fails. Kinds are not matched, and stray
      // closing brackets are ignored so that the unsigned depth cannot wrap; malformed text is
      // left to the parser.
      if (++depth > maxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Walks the value with a stack of its own, so any depth is safe to check.
bool nestsTooDeep(const Json& value) {
  // Each entry holds a value and the number of arrays and objects around it.
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    if (depth + 1 > maxDepth) return true;
    for (const Json& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// A missing key gives a shared null, so optional readers treat it like a stored null, while
// required ones fail on its type. The static keeps the returned reference valid.
const Json& member(const Json& object, std::string_view key) {
  static const Json missing;
  if (!object.is_object()) fail(key, "inside an object", object);
  auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

}  // namespace

double toReal(const Json& value, std::string_view key) {
  if (!value.is_number()) fail(key, "a number", value);
  return value.get<double>();
}

std::optional<double> toOptionalReal(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

qint64 toInteger(const Json& value, std::string_view key) {
  // Refuses 1.0 as well, since it is stored as a real; unsigned values pass this check.
  if (!value.is_number_integer()) fail(key, "an integer", value);
  // 9223372036854775808 fits the unsigned type but would turn negative in a qint64.
  if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
    fail(key, "a 64-bit signed integer", value);
  }
  return value.get<qint64>();
}

QString toText(const Json& value, std::string_view key) {
  if (!value.is_string()) fail(key, "a text", value);
  return QString::fromStdString(value.get_ref<const std::string&>());
}

double realAt(const Json& object, std::string_view key) { return toReal(member(object, key), key); }

qint64 integerAt(const Json& object, std::string_view key) { return toInteger(member(object, key), key); }

QString textAt(const Json& object, std::string_view key) { return toText(member(object, key), key); }

std::optional<QString> optionalTextAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  return toText(value, key);
}

std::optional<qint64> optionalIntegerAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  return toInteger(value, key);
}

std::optional<double> optionalRealAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  return toReal(value, key);
}

std::optional<bool> optionalBooleanAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_boolean()) fail(key, "a boolean", value);
  return value.get<bool>();
}

// Just the integer 1 counts as set: true, 1.0, null and a missing key all give false, though a
// non-object still throws.
bool flagAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  return value.is_number_integer() && value.get<qint64>() == 1;
}

QString textForm(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : dump(value);
}

Json parse(const QString& text) {
  const std::string utf8 = text.toStdString();
  return parse(std::string_view(utf8));
}

Json parse(std::string_view text) {
  if (nestsTooDeep(text)) failDeeperThanLimit();
  // An empty result is not yet an error: the library's parser decides, and supplies the message if
  // it fails too.
  if (std::optional<Json> value = QuickReader::read(text)) return std::move(*value);
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    throw JsonError(shortened(error.what()));
  }
}

std::optional<Json> tryParse(std::string_view text) {
  if (nestsTooDeep(text)) return std::nullopt;
  if (std::optional<Json> quick = QuickReader::read(text)) return quick;
  // With exceptions off, the parser reports bad text as a discarded value, which must not reach
  // the caller.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

QString dump(const Json& value) {
  if (nestsTooDeep(value)) failDeeperThanLimit();
  try {
    return QString::fromStdString(QuickWriter::write(value));
  } catch (const Json::exception& error) {
    throw JsonError(shortened(error.what()));
  }
}

// Goes through both values in step, so the order of keys matters: {"a":1,"b":2} and {"b":2,"a":1}
// differ. Comparing sizes first keeps y from running past its end.
bool sameForm(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (!a.is_structured()) return a == b;
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (a.is_object() && x.key() != y.key()) return false;
    if (!sameForm(*x, *y)) return false;
  }
  return true;
}

}  // namespace tk::json
