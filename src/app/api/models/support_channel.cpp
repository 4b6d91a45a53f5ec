/*
 * Converts a support channel to JSON and back. Reading starts from a default channel and replaces
 * what the record provides, while the additional entries are flattened to texts.
 */
#include "api/models/support_channel.h"

#include "api/models/model_json.h"

namespace {

QMap<QString, QString> readExtra(const tk::Json& value) {
  QMap<QString, QString> extra;
  if (!value.is_object()) return extra;
  for (const auto& [key, item] : value.items()) {
    // Null entries are left out, so a null never becomes a key with a text.
    if (!item.is_null()) extra.insert(QString::fromStdString(key), tk::json::textForm(item));
  }
  return extra;
}

}  // namespace

tk::Json SupportChannel::toJson() const {
  tk::Json map = tk::Json::object();
  map["type"] = type.toStdString();
  map["label"] = label.toStdString();
  map["value"] = value.toStdString();
  tk::Json extraMap = tk::Json::object();
  for (auto it = extra.begin(); it != extra.end(); ++it) extraMap[it.key().toStdString()] = it.value().toStdString();
  map["extra"] = extraMap;
  return map;
}

SupportChannel SupportChannel::fromJson(const tk::Json& value) {
  SupportChannel channel;
  if (!value.is_object()) return channel;
  // The channel's own default is the fallback, so a missing type stays "url".
  channel.type = model_json::textOr(value, "type", channel.type);
  channel.label = model_json::textOr(value, "label");
  channel.value = model_json::textOr(value, "value");
  const auto extra = value.find("extra");
  // A null or a non-object "extra" gives an empty map.
  if (extra != value.end()) channel.extra = readExtra(*extra);
  return channel;
}
