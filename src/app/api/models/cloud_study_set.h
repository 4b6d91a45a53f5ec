#pragma once

#include "models/cloud_study_set_binding_status.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The server's descriptor of a study set's cloud copy.
struct CloudStudySet {
  QString studySetId;
  QString name;
  qint64 latestSeq = 0;
  QDateTime updatedAt;
  qint64 cloudSizeBytes = 0;
  qint64 syncDeviceCount = 0;
  qint64 requiredSyncProtocolVersion = 1;
  std::vector<std::pair<QString, qint64>> requiredObjectSchemaVersions;
  bool isCloudDeleted = false;
  std::optional<QDateTime> recoverableUntil;
  CloudStudySetBindingStatus deviceBindingStatus = CloudStudySetBindingStatus::none;

  // A copy without a readable "updatedAt" is dated at the time of reading.
  static CloudStudySet fromJson(const tk::Json& map);
  tk::Json toJson() const;
  // The row of CloudStudySetCache, dates in milliseconds since the epoch.
  tk::Json toCacheRow() const;
  static CloudStudySet fromCacheRow(const tk::Json& row);

  bool operator==(const CloudStudySet&) const = default;
};
