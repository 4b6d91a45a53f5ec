/*
 * Brings a page of pulled changes to the current payload form before the apply writes it.
 * _migratePageToCurrentAsync makes two passes: the first notes the coordinate space of each
 * readable document upsert, the second migrates the changes one by one and hands tapes the noted
 * spaces. A tape whose document is not in the page falls back to its own payload and then to the
 * StudyDocuments table. Changes that cannot be read are set aside and recorded per study set,
 * while database and network errors fail the page.
 */
#include "services/sync/sync_remote_apply_service.h"

#include "database/db_helper.h"
#include "services/sync/sync_payload_migration.h"
#include "api/models/sync_protocol.h"
#include "toolkit/async/loop_slice.h"
#include "toolkit/async/outcome.h"
#include "base/format_error.h"

#include <QDebug>

#include <cmath>

namespace {

// A tape's own coordinateSpace is accepted only when it is one of these two numbers.
constexpr int kCanvasSpace = 2;
constexpr int kPageSpace = 0;

// The payload as JSON; text that is not JSON raises.
tk::Json parsedPayload(const PulledSyncChange& change) {
  const auto parsed = tk::json::tryParse(change.payloadJson.toStdString());
  if (!parsed) {
    throw FormatError(QStringLiteral("同步对象内容不是 JSON：%1/%2").arg(change.objectType, change.objectId));
  }
  return *parsed;
}

// The text of an error that makes a payload unreadable; other errors
// (the database, the network) are raised again.
QString malformedPayloadText(std::exception_ptr error) {
  // An exception type not caught here leaves the function, and with it the caller's page
  // migration. So a failed query is never mistaken for a malformed payload and quarantined.
  try {
    std::rethrow_exception(error);
  } catch (const FormatError& failure) {
    return failure.message();
  } catch (const tk::JsonError& failure) {
    return QString::fromUtf8(failure.what());
  }
}

void logQuarantined(const PulledSyncChange& change, const QString& reason) {
  // The reason is filled in last, so a percent sign in an error text is not taken for a
  // placeholder.
  qDebug().noquote() << QStringLiteral("[SyncApply] studySetId=%1, stage=quarantine_change, elapsedMs=0, "
                                       "status=skipped, objectType=%2, objectId=%3, revision=%4, errorMessage=%5")
                            .arg(change.studySetId, change.objectType, change.objectId)
                            .arg(change.revision)
                            .arg(reason);
}

}  // namespace

QString SyncRemoteApplyService::_syncDocumentKey(const QString& studySetId, const QString& filePathName) {
  // The zero character keeps the two parts apart: without it, set "a" with file "bc" and set "ab"
  // with file "c" would share a key.
  return studySetId + QChar(0) + filePathName;
}

QString SyncRemoteApplyService::_payloadFilePathName(const QString& payloadJson) {
  const auto parsed = tk::json::tryParse(payloadJson.toStdString());
  // Unreadable text gives an empty name instead of raising, so callers that must tell the two
  // apart parse the payload themselves first.
  if (!parsed || !parsed->is_object() || !parsed->contains("filePathName")) return {};
  const tk::Json& name = (*parsed)["filePathName"];
  return name.is_null() ? QString() : tk::json::textForm(name);
}

std::optional<int> SyncRemoteApplyService::_documentCoordinateSpace(const PulledSyncChange& change,
                                                                   QString& filePathName) {
  const tk::Json payload = parsedPayload(change);
  // JSON that is not an object is no error here: the change yields no space and still goes on to
  // the migration.
  if (!payload.is_object()) return std::nullopt;
  filePathName = payload.contains("filePathName") && !payload["filePathName"].is_null()
                     ? tk::json::textForm(payload["filePathName"])
                     : QString();
  qint64 type = 0;
  if (const auto found = payload.find("type"); found != payload.end()) {
    // A missing type counts as 0, but a null one is present and not a number, so it raises.
    if (!found->is_number()) {
      throw FormatError(QStringLiteral("学习资料类型不是数字：%1").arg(change.objectId));
    }
    // Fractions are cut off: 1 and 1.9 both give the canvas space 2, while 0 and 2 give the page
    // space 0.
    type = qint64(std::trunc(found->get<double>()));
  }
  return type == 1 ? kCanvasSpace : kPageSpace;
}

QCoro::Task<std::optional<int>> SyncRemoteApplyService::_resolveTapeCoordinateSpaceAsync(PulledSyncChange change) {
  const tk::Json payload = parsedPayload(change);
  if (!payload.is_object()) co_return std::nullopt;
  if (const auto space = payload.find("coordinateSpace"); space != payload.end() && space->is_number()) {
    const int value = int(std::trunc(space->get<double>()));
    // The tape's own value wins over the stored document if it is 0 or 2. A 1, for example, is
    // passed over and the document is looked up.
    if (value == kPageSpace || value == kCanvasSpace) co_return value;
  }
  const QString name = _payloadFilePathName(change.payloadJson);
  if (name.isEmpty()) co_return std::nullopt;
  auto database = co_await DBHelper::instance().database();
  const auto rows = co_await database->query(
      QStringLiteral("SELECT type FROM StudyDocuments WHERE studysetId = ? AND filePathName = ? LIMIT 1"),
      {change.studySetId.toStdString(), name.toStdString()});
  // With no stored document the space stays unknown, and the migration is told so rather than
  // given a default.
  if (rows.empty()) co_return std::nullopt;
  const tk::Json& type = rows.front()["type"];
  co_return type.is_number() && qint64(type.get<double>()) == 1 ? kCanvasSpace : kPageSpace;
}

QCoro::Task<PulledSyncChange> SyncRemoteApplyService::_migratePulledChangeToCurrentAsync(
    PulledSyncChange change, QHash<QString, int> incomingSpaces) {
  std::optional<int> tapeSpace;
  if (change.objectType == QLatin1String("Tape") && !isDeleteOperation(change.operation)) {
    // Called only for its raise on text that is not JSON.
    parsedPayload(change);
    // A document in the same page is asked first, because its row is not in the database yet while
    // the page is being migrated.
    const auto incoming = incomingSpaces.constFind(_syncDocumentKey(change.studySetId, _payloadFilePathName(change.payloadJson)));
    tapeSpace = incoming != incomingSpaces.constEnd() ? std::optional(*incoming)
                                                      : co_await _resolveTapeCoordinateSpaceAsync(change);
  }
  // Read once: the apply takes the decoded form of a payload left as it was.
  SyncMigratedPayload migrated = migrateSyncPayloadKeepingUnchangedText(
      change.payloadSchemaVersion, change.objectType, change.operation, change.payloadJson, tapeSpace);
  // Text, schema version and decoded form are replaced together, so they keep describing the same
  // payload.
  change.payloadJson = std::move(migrated.payloadJson);
  change.payloadSchemaVersion = migrated.payloadSchemaVersion;
  change.decodedPayload = std::move(migrated.unchangedPayload);
  co_return change;
}

QCoro::Task<SyncRemoteApplyService::MigratedPage> SyncRemoteApplyService::_migratePageToCurrentAsync(
    std::vector<PulledSyncChange> changes) {
  MigratedPage page;
  // The newer-schema refusal fails the whole page before anything is read.
  for (const auto& change : changes) {
    if (!isDeleteOperation(change.operation) && change.payloadSchemaVersion > payloadSchemaVersionForObjectType(change.objectType)) {
      // Called for the error it raises. Raised in the second pass instead, that FormatError would
      // be caught like a malformed payload, and the change would be quarantined rather than pulled
      // again.
      migrateSyncPayloadToCurrent(change.payloadSchemaVersion, change.objectType, change.operation, change.payloadJson);
    }
  }
  // Moved, not copied: a snapshot's changes pass here in one turn of the
  // event loop.
  std::vector<PulledSyncChange> readable;
  readable.reserve(changes.size());
  QHash<QString, int> spaces;
  for (auto& change : changes) {
    if (change.objectType == QLatin1String("StudyDocument") && !isDeleteOperation(change.operation)) {
      try {
        QString name;
        if (const auto space = _documentCoordinateSpace(change, name); space && !name.isEmpty()) {
          // All documents are gathered before any tape is migrated, so a tape that stands ahead of
          // its document in the page still finds the space.
          spaces.insert(_syncDocumentKey(change.studySetId, name), *space);
        }
      } catch (...) {
        logQuarantined(change, malformedPayloadText(std::current_exception()));
        // Moved only after the log line has read it. The continue keeps the emptied change out of
        // the readable list.
        page.quarantined.push_back(std::move(change));
        continue;
      }
    }
    readable.push_back(std::move(change));
  }
  // A snapshot holds a whole set: the event loop turns in between.
  tk::LoopSlice slice;
  for (size_t i = 0; i < readable.size(); ++i) {
    co_await slice.turn();
    const PulledSyncChange& change = readable[i];
    // The change is passed by value, so the original is still whole for the quarantine below if
    // the migration raises.
    auto outcome = co_await tk::awaitOutcome(_migratePulledChangeToCurrentAsync(change, spaces));
    if (outcome) {
      page.changes.push_back(std::move(outcome).take());
      continue;
    }
    logQuarantined(change, malformedPayloadText(outcome.error()));
    page.quarantined.push_back(change);
  }
  QHash<QString, std::vector<PulledSyncChange>> bySet;
  // Grouped so that each set gets a single record call with all its quarantined changes.
  for (const auto& change : page.quarantined) bySet[change.studySetId].push_back(change);
  for (auto it = bySet.cbegin(); it != bySet.cend(); ++it) co_await _store.recordQuarantinedChangesAsync(it.key(), it.value());
  co_return page;
}
