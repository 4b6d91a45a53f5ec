#pragma once

#include "toolkit/json/json.h"

#include <QString>

// One published activity: its title and the address of its poster.
struct ActivityCenterItem {
  QString title = QStringLiteral("活动海报");
  QString posterDownloadUrl;

  // Values are taken in their text form; a missing or null title keeps
  // "活动海报", a missing address stays empty.
  static ActivityCenterItem fromJson(const tk::Json& map);
};
