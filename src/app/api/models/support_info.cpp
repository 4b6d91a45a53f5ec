/*
 * Supplies the support details, from the server's record or from built-in defaults. Each listed
 * channel is read by SupportChannel and kept only with a usable value, so the result has at least
 * one channel.
 */
#include "api/models/support_info.h"

#include "api/models/model_json.h"

#ifndef VORAZO_SUPPORT_MAILBOX
#error "VORAZO_SUPPORT_MAILBOX must be set by the build"
#endif

namespace {

const QString kDefaultServiceHours = QStringLiteral("工作日 09:00 - 18:00");

QList<SupportChannel> defaultChannels() {
  SupportChannel mail;
  mail.type = QStringLiteral("email");
  mail.label = QStringLiteral("联系邮箱");
  mail.value = QStringLiteral(VORAZO_SUPPORT_MAILBOX);
  return {mail};
}

}  // namespace

SupportInfo SupportInfo::defaults() { return {kDefaultServiceHours, defaultChannels()}; }

tk::Json SupportInfo::toJson() const {
  tk::Json list = tk::Json::array();
  for (const SupportChannel& channel : channels) list.push_back(channel.toJson());
  tk::Json map = tk::Json::object();
  map["serviceHours"] = serviceHours.toStdString();
  map["channels"] = list;
  return map;
}

SupportInfo SupportInfo::fromJson(const tk::Json& map) {
  if (map.is_null()) return defaults();
  SupportInfo info;
  info.serviceHours = model_json::textOr(map, "serviceHours", kDefaultServiceHours);
  if (const tk::Json* channels = model_json::present(map, "channels")) {
    // A missing list is tolerated, but a value of another kind raises tk::JsonError.
    if (!channels->is_array()) throw tk::JsonError("JSON value \"channels\" is not a list");
    for (const tk::Json& item : *channels) {
      SupportChannel channel = SupportChannel::fromJson(item);
      // Trimming serves the test only; a kept value retains its spaces. An item that is no object
      // has an empty value and is dropped here too.
      if (!channel.value.trimmed().isEmpty()) info.channels.append(std::move(channel));
    }
  }
  // Covers a missing list, an empty one and one whose channels were all dropped.
  if (info.channels.isEmpty()) info.channels = defaultChannels();
  return info;
}
