#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <vector>

// A journal entry's reference to a staged copy of one of its files.
struct SyncStagedRef {
  QString usage;
  QString snapshotId;
  QString stagedPath;
  QString fileName;
  QString mimeType = QStringLiteral("application/octet-stream");
  QString sha256;

  // The six keys in this order, each a text.
  tk::Json toJson() const;
  static SyncStagedRef fromJson(const tk::Json& map);

  // The column text of a list; malformed text reads as an empty list.
  static QString listToJson(const std::vector<SyncStagedRef>& refs);
  static std::vector<SyncStagedRef> listFromJson(const QString& text);

  bool operator==(const SyncStagedRef&) const = default;
};

// A staged copy: one file under sync_staging shared by every journal entry
// of the study set that refers to the same content.
struct SyncStagedResource {
  QString snapshotId;
  QString studySetId;
  QString sha256;
  QString mimeType;
  qint64 sizeBytes = 0;
  QString stagedPath;
  qint64 refCount = 0;
  // Milliseconds since the epoch; 0 gives the time of saving.
  qint64 createdAt = 0;
  qint64 updatedAt = 0;

  // Missing texts read as empty.
  static SyncStagedResource fromMap(const tk::Json& row);
};

// A file the server holds for a study set.
struct SyncBlob {
  QString studySetId;
  QString blobId;
  QString sha256;
  qint64 sizeBytes = 0;
  QString mimeType;

  static SyncBlob fromJson(const tk::Json& map);
};
