#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace tk {

// Map forms keep key order, keep integers apart from reals and write reals
// with a fraction (24.0), which is what stored rows and payloads rely on.
using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json {

// Deepest nesting of arrays and objects that parse() accepts and dump()
// writes; stored text is not trusted to stay shallow, and both walk a value
// recursively.
inline constexpr std::size_t maxDepth = 512;

// A real field accepts any JSON number; an integer written by another writer
// (100 for 100.0) is the same value.
double toReal(const Json& value, std::string_view key = {});
std::optional<double> toOptionalReal(const Json& value);
qint64 toInteger(const Json& value, std::string_view key = {});
QString toText(const Json& value, std::string_view key = {});

// Member access that raises JsonError naming the key when it is missing or
// of the wrong type.
double realAt(const Json& object, std::string_view key);
qint64 integerAt(const Json& object, std::string_view key);
QString textAt(const Json& object, std::string_view key);
std::optional<QString> optionalTextAt(const Json& object, std::string_view key);
std::optional<qint64> optionalIntegerAt(const Json& object, std::string_view key);
std::optional<double> optionalRealAt(const Json& object, std::string_view key);
// A switch is written as JSON true or false; null reads as absent.
std::optional<bool> optionalBooleanAt(const Json& object, std::string_view key);
bool flagAt(const Json& object, std::string_view key);
// A text as it is, any other value as its JSON text (1, true, null).
QString textForm(const Json& value);

// Every failure below, and of the readers above, is a JsonError: text that
// is not JSON, a number out of range, text that is not UTF-8, nesting
// deeper than maxDepth. Its message shows the type and at most the start
// of a value.
Json parse(const QString& text);
Json parse(std::string_view text);
// Parses, or gives nothing for text that parse() refuses.
std::optional<Json> tryParse(std::string_view text);
QString dump(const Json& value);
// Equal values written alike: unlike ==, 1, an unsigned 1 and 1.0 differ,
// as their text or a column they are bound to may.
bool sameForm(const Json& a, const Json& b);

}  // namespace json

inline Json toJson(const QString& text) { return text.toStdString(); }

}  // namespace tk
