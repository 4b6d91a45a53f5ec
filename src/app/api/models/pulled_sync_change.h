#pragma once

#include "toolkit/json/json.h"

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// One change of a study set as a pull returns it, or one object of a
// snapshot.
struct PulledSyncChange {
  qint64 seq = 0;
  QString studySetId;
  QString deviceId;
  QString objectType;
  QString objectId;
  QString operation;
  qint64 revision = 0;
  qint64 requiredSyncProtocolVersion = 1;
  qint64 payloadSchemaVersion = 1;
  QString payloadJson = QStringLiteral("{}");
  std::vector<QMap<QString, QString>> blobRefs;
  // The payload text decoded, kept by a step that read it for the steps
  // after; a step that rewrites the text goes through rewritePayload.
  std::shared_ptr<const tk::Json> decodedPayload;

  static PulledSyncChange fromJson(const tk::Json& map);
  // The payload as an object; an empty one for text that is not one.
  tk::Json payload() const;
  void rewritePayload(const tk::Json& payload);
};
