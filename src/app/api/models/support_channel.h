#pragma once

#include "toolkit/json/json.h"

#include <QMap>
#include <QString>

// One way to reach customer support: an address, number or link.
struct SupportChannel {
  QString type = QStringLiteral("url");
  QString label;
  QString value;
  QMap<QString, QString> extra;

  // "type", "label", "value", "extra", in this order.
  tk::Json toJson() const;
  // A value that is no object gives an empty "url" channel; "extra" keeps
  // the entries that are not null, as texts.
  static SupportChannel fromJson(const tk::Json& value);

  bool operator==(const SupportChannel&) const = default;
};
