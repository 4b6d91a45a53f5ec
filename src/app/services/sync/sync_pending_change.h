#pragma once

#include "api/models/sync_change_payload.h"
#include "api/models/sync_staged_ref.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

// The optional values of SyncPendingChange::copyWith.
struct SyncPendingChangeChanges {
  std::optional<QString> payloadJson;
  std::optional<qint64> payloadSchemaVersion;
  std::optional<qint64> requiredSyncProtocolVersion;
  std::optional<std::vector<QMap<QString, QString>>> blobRefs;
  std::optional<std::vector<SyncStagedRef>> stagedRefs;
};

// One entry of the change journal, a row of SyncPendingChanges.
struct SyncPendingChange {
  QString id;
  QString studySetId;
  QString objectType;
  QString objectId;
  QString operation;
  qint64 baseRevision = 0;
  qint64 requiredSyncProtocolVersion = 1;
  qint64 payloadSchemaVersion = 1;
  QString payloadJson = QStringLiteral("{}");
  std::vector<QMap<QString, QString>> blobRefs;
  // The staged copies' references as their JSON list.
  QString stagedRefsJson = QStringLiteral("[]");
  QDateTime createdAt;
  qint64 retryCount = 0;
  std::optional<QString> lastError;

  // The fourteen columns in field order.
  tk::Json toMap() const;
  // The five texts must be texts (else tk::JsonError); the rest is read
  // leniently.
  static SyncPendingChange fromMap(const tk::Json& row);
  SyncChangePayload toPayload() const;
  // Each given value replaces its field; the identity, base revision, date,
  // retries and error are always kept.
  SyncPendingChange copyWith(const SyncPendingChangeChanges& changes) const;
};
