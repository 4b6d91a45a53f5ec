#pragma once

#include "api/models/support_channel.h"

#include <QList>

// How users reach customer support.
struct SupportInfo {
  QString serviceHours;
  QList<SupportChannel> channels;

  // Working-day hours and one e-mail channel with the support mailbox, a
  // setting of the build.
  static SupportInfo defaults();

  // {"serviceHours", "channels"}.
  tk::Json toJson() const;
  // Null gives the defaults. Channels without a value are dropped, and the
  // default channel stands in when none is left.
  static SupportInfo fromJson(const tk::Json& map);

  bool operator==(const SupportInfo&) const = default;
};
