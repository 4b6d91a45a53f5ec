#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <vector>

// A change the server took, with the revision the object now has.
struct AcceptedSyncChange {
  QString clientChangeId;
  qint64 revision = 0;

  static AcceptedSyncChange fromJson(const tk::Json& map);
};

// A change the server refused, with its own revision and payload.
struct SyncConflict {
  QString clientChangeId;
  QString objectType;
  QString objectId;
  qint64 serverRevision = 0;
  QString serverPayloadJson = QStringLiteral("{}");

  static SyncConflict fromJson(const tk::Json& map);
};

// The server's answer to a push.
struct PushSyncResult {
  std::vector<AcceptedSyncChange> accepted;
  std::vector<SyncConflict> conflicts;
  qint64 latestSeq = 0;

  // Lists that are missing or no lists read as empty; elements that are no
  // objects are skipped.
  static PushSyncResult fromJson(const tk::Json& map);
};
