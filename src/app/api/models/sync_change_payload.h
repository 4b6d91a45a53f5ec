#pragma once

#include "toolkit/json/json.h"

#include <QMap>
#include <QString>

#include <string>
#include <vector>

// One change as it is pushed: the payload travels as JSON text, not as a
// nested object.
struct SyncChangePayload {
  QString clientChangeId;
  QString objectType;
  QString objectId;
  QString operation;
  qint64 baseRevision = 0;
  qint64 requiredSyncProtocolVersion = 1;
  qint64 payloadSchemaVersion = 1;
  QString payloadJson = QStringLiteral("{}");
  std::vector<QMap<QString, QString>> blobRefs;

  // The nine keys in this order.
  tk::Json toJson() const;
  // Appends the text of toJson(): the payload text, megabytes in a batch of
  // strokes, goes into it without a copy in a JSON tree.
  void appendJsonTo(std::string& out) const;
};
