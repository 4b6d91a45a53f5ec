/*
 * Climbs sync payloads through the content row migrator and tells whether the climb changed them.
 * migrateSyncPayloadKeepingUnchangedText does the work: it returns early for payloads that need no
 * climb, decodes and migrates the rest, and compares the result with the input.
 * migrateSyncPayloadToCurrent wraps it and encodes an unchanged row anew, while
 * isSyncPayloadInCurrentForm tries the same climb on an already decoded row. Both must choose the
 * same target step, or the check would promise a form the migration does not give.
 */
#include "services/sync/sync_payload_migration.h"

#include "services/study_set_content_row_migrator.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "base/format_error.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Types whose rows may still hold point units or canvas points whatever
// payload version they carry, so they always climb to the last row step.
bool requiresCanvasCoordinateMigration(const QString& objectType) {
  static const QSet<QString> types = {
      QStringLiteral("MindMapNode"),   QStringLiteral("MindMapBackgroundBoard"),
      QStringLiteral("MindMapFreeText"), QStringLiteral("DrawPath"),
      QStringLiteral("Tape"),          QStringLiteral("TextOrPictureInfo"),
      QStringLiteral("BeautifiedHandwritingGlyph"), QStringLiteral("ReviewDrawPath"),
      QStringLiteral("ReviewObject"),  QStringLiteral("DocCardContent"),
  };
  return types.contains(objectType);
}

// Text holds a non-finite number as null, which a migration reads as absent.
bool holdsOnlyFiniteNumbers(const tk::Json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (!value.is_structured()) return true;
  return std::all_of(value.begin(), value.end(), [](const tk::Json& member) { return holdsOnlyFiniteNumbers(member); });
}

}  // namespace

SyncMigratedPayload migrateSyncPayloadKeepingUnchangedText(qint64 payloadSchemaVersion, const QString& objectType,
                                                           const QString& operation, const QString& payloadJson,
                                                           std::optional<int> resolvedTapeCoordinateSpace) {
  const int current = payloadSchemaVersionForObjectType(objectType);
  // Starts as the input text under the current version, which is what the early returns below hand
  // back.
  SyncMigratedPayload result{payloadJson, current};
  if (isDeleteOperation(operation)) return result;
  // Tested after the delete case, so a delete of a newer version still passes. With a current
  // version of 3, a payload of version 4 raises here and one of version 3 goes on.
  if (payloadSchemaVersion > current) {
    throw FormatError(QStringLiteral("当前版本无法理解 %1 同步对象 v%2，请升级应用后重试").arg(objectType).arg(payloadSchemaVersion));
  }
  const auto table = StudySetContentRowMigrator::tableNameForObjectType(objectType);
  if (!table) return result;
  tk::Json row = _decodePayload(payloadJson);
  if (row.empty()) return result;
  const int target = requiresCanvasCoordinateMigration(objectType) ? StudySetContentRowMigrator::currentRowVersion
                                                                   : current;
  const tk::Json migrated = StudySetContentRowMigrator::migrateRowToCurrent(
      int(payloadSchemaVersion), resolvedTapeCoordinateSpace, row, *table, target);
  // The row is moved only after the comparison has read it; result.payloadJson still holds the
  // incoming text and is replaced only when the climb changed something.
  if (tk::json::sameForm(migrated, row)) result.unchangedPayload = std::make_shared<const tk::Json>(std::move(row));
  else result.payloadJson = tk::json::dump(migrated);
  return result;
}

SyncMigratedPayload migrateSyncPayloadToCurrent(qint64 payloadSchemaVersion, const QString& objectType,
                                                const QString& operation, const QString& payloadJson,
                                                std::optional<int> resolvedTapeCoordinateSpace) {
  // The decoded row is taken out of the result below, so callers find it null here. The early
  // returns never set it, and their text leaves exactly as it came.
  SyncMigratedPayload result = migrateSyncPayloadKeepingUnchangedText(payloadSchemaVersion, objectType, operation,
                                                                      payloadJson, resolvedTapeCoordinateSpace);
  // A payload that was read leaves in the encoder's form.
  if (const auto read = std::exchange(result.unchangedPayload, nullptr)) result.payloadJson = tk::json::dump(*read);
  return result;
}

bool isSyncPayloadInCurrentForm(const QString& objectType, const QString& operation, const tk::Json& payload) {
  if (isDeleteOperation(operation)) return true;
  const auto table = StudySetContentRowMigrator::tableNameForObjectType(objectType);
  // The migration returns early for a type without a table and for an empty row, so neither can
  // come out changed.
  if (!table || !payload.is_object() || payload.empty()) return true;
  if (!holdsOnlyFiniteNumbers(payload)) return false;
  const int current = payloadSchemaVersionForObjectType(objectType);
  const int target = requiresCanvasCoordinateMigration(objectType) ? StudySetContentRowMigrator::currentRowVersion
                                                                   : current;
  try {
    // The climb starts at the type's current version and without a tape space. For the canvas
    // types the target may lie further on, so a row at its current version can still change and
    // give false.
    return tk::json::sameForm(
        StudySetContentRowMigrator::migrateRowToCurrent(current, std::nullopt, payload, *table, target), payload);
  } catch (const std::exception&) {
    // The push climbs such a row itself and meets the failure there.
    return false;
  }
}
