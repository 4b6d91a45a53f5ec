#include "services/sync/sync_payload_migration.h"

#include "services/study_set_content_row_migrator.h"
#include "services/sync/sync_protocol.h"
#include "services/sync/sync_wire_reading.h"
#include "utils/format_error.h"

#include <QSet>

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

}  // namespace

SyncMigratedPayload migrateSyncPayloadToCurrent(qint64 payloadSchemaVersion, const QString& objectType,
                                                const QString& operation, const QString& payloadJson,
                                                std::optional<int> resolvedTapeCoordinateSpace) {
  const int current = payloadSchemaVersionForObjectType(objectType);
  const SyncMigratedPayload unchanged{payloadJson, current};
  if (isDeleteOperation(operation)) return unchanged;
  if (payloadSchemaVersion > current) {
    throw FormatError(QStringLiteral("当前版本无法理解 %1 同步对象 v%2，请升级应用后重试").arg(objectType).arg(payloadSchemaVersion));
  }
  const auto table = StudySetContentRowMigrator::tableNameForObjectType(objectType);
  if (!table) return unchanged;
  const tk::Json row = _decodePayload(payloadJson);
  if (row.empty()) return unchanged;
  const int target = requiresCanvasCoordinateMigration(objectType) ? StudySetContentRowMigrator::currentRowVersion
                                                                   : current;
  const tk::Json migrated = StudySetContentRowMigrator::migrateRowToCurrent(
      int(payloadSchemaVersion), resolvedTapeCoordinateSpace, row, *table, target);
  return {tk::json::dump(migrated), current};
}
