#include "toolkit/json/json.h"

namespace tk::json {

namespace {

[[noreturn]] void fail(std::string_view key, const char* expected, const Json& value) {
  std::string message = "JSON value";
  if (!key.empty()) message += " \"" + std::string(key) + "\"";
  message += " is not ";
  message += expected;
  message += ": ";
  message += value.dump();
  throw JsonError(message);
}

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
  if (!value.is_number_integer()) fail(key, "an integer", value);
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

bool flagAt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  return value.is_number_integer() && value.get<qint64>() == 1;
}

QString textForm(const Json& value) {
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

Json parse(const QString& text) {
  const std::string utf8 = text.toStdString();
  return parse(std::string_view(utf8));
}

Json parse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    throw JsonError(error.what());
  }
}

std::optional<Json> tryParse(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

QString dump(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace tk::json
