#pragma once

#include <QDateTime>
#include <QString>

// One cloud backup of a study set.
struct StudySetBackupInfo {
  QString backupId;
  QString sourceStudySetId;
  QString sourceStudySetName;
  qint64 sizeBytes = 0;
  QDateTime createdAt;
};
