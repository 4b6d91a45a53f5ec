#pragma once

#include "toolkit/json/json.h"

#include <QString>

// A short-lived address of one backup's package, fetched with a plain GET.
struct StudySetBackupDownloadUrl {
  QString downloadUrl;

  static StudySetBackupDownloadUrl fromJson(const tk::Json& map);
};
