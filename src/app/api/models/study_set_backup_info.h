#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// One cloud backup of a study set.
struct StudySetBackupInfo {
  QString backupId;
  QString sourceStudySetId;
  QString sourceStudySetName;
  qint64 sizeBytes = 0;
  QDateTime createdAt;

  // Lenient: a missing or unreadable "createdAt" is the current local time.
  static StudySetBackupInfo fromJson(const tk::Json& map);
};
