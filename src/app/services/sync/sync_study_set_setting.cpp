/*
 * Converts a study set's sync setting to and from its database row and derives changed copies of
 * it. Both directions use the same column names, so a renamed column must change in toMap and
 * fromMap together.
 */
#include "services/sync/sync_study_set_setting.h"

#include "api/models/sync_wire_reading.h"

namespace {

tk::Json millisOrNull(const std::optional<QDateTime>& date) {
  // An absent date becomes a JSON null, not 0, which would read as the start of the epoch.
  return date ? tk::Json(date->toMSecsSinceEpoch()) : tk::Json();
}

tk::Json textOrNull(const std::optional<QString>& value) { return value ? tk::Json(value->toStdString()) : tk::Json(); }

bool storedFlag(const tk::Json& row, const char* column) {
  // A null counts as off, and so does any integer other than 1.
  return tk::json::optionalIntegerAt(row, column).value_or(0) == 1;
}

}  // namespace

SyncStudySetSetting SyncStudySetSetting::localOnly(const QString& studySetId) {
  return {.studySetId = studySetId, .cloudStudySetId = studySetId};
}

tk::Json SyncStudySetSetting::toMap() const {
  tk::Json row = tk::Json::object();
  row["studySetId"] = studySetId.toStdString();
  row["syncEnabled"] = syncEnabled ? 1 : 0;
  row["syncPaused"] = syncPaused ? 1 : 0;
  row["cloudStudySetId"] = cloudStudySetId.toStdString();
  row["enabledAt"] = millisOrNull(enabledAt);
  row["disabledAt"] = millisOrNull(disabledAt);
  row["lastSyncStatus"] = studySetSyncStatusName(lastSyncStatus).toStdString();
  row["lastSyncError"] = textOrNull(lastSyncError);
  row["lastSyncErrorCode"] = textOrNull(lastSyncErrorCode);
  row["lastSyncErrorDetail"] = textOrNull(lastSyncErrorDetail);
  return row;
}

SyncStudySetSetting SyncStudySetSetting::fromMap(const tk::Json& row) {
  using sync_wire_reading::memberOrNull;
  SyncStudySetSetting setting;
  setting.studySetId = tk::json::textAt(row, "studySetId");
  setting.syncEnabled = storedFlag(row, "syncEnabled");
  setting.syncPaused = storedFlag(row, "syncPaused");
  // The set's own id stands in when no cloud id is stored, so studySetId must be read before this
  // line.
  setting.cloudStudySetId = tk::json::optionalTextAt(row, "cloudStudySetId").value_or(setting.studySetId);
  setting.enabledAt = sync_wire_reading::dateFromMillis(memberOrNull(row, "enabledAt"));
  setting.disabledAt = sync_wire_reading::dateFromMillis(memberOrNull(row, "disabledAt"));
  setting.lastSyncStatus = studySetSyncStatusFromName(sync_wire_reading::textAt(row, "lastSyncStatus"));
  setting.lastSyncError = tk::json::optionalTextAt(row, "lastSyncError");
  setting.lastSyncErrorCode = tk::json::optionalTextAt(row, "lastSyncErrorCode");
  setting.lastSyncErrorDetail = tk::json::optionalTextAt(row, "lastSyncErrorDetail");
  return setting;
}

// Starts from a full copy, so fields without a given value carry over; enabledAt has no
// counterpart in the changes and stays as it was.
SyncStudySetSetting SyncStudySetSetting::copyWith(StudySetSyncStatus status, const SyncStudySetSettingChanges& changes) const {
  SyncStudySetSetting copy = *this;
  copy.lastSyncStatus = status;
  // An explicit false differs from no value: false switches the flag off, while nullopt keeps the
  // current one.
  copy.syncEnabled = changes.syncEnabled.value_or(syncEnabled);
  copy.syncPaused = changes.syncPaused.value_or(syncPaused);
  // An empty optional means no change, so a stored date can be replaced here but not removed.
  if (changes.disabledAt) copy.disabledAt = changes.disabledAt;
  if (changes.lastSyncError) copy.lastSyncError = changes.lastSyncError;
  if (changes.lastSyncErrorCode) copy.lastSyncErrorCode = changes.lastSyncErrorCode;
  if (changes.lastSyncErrorDetail) copy.lastSyncErrorDetail = changes.lastSyncErrorDetail;
  // This has to come after the assignments above; run earlier, it would let an error text given in
  // the same call survive.
  if (changes.clearError) {
    copy.lastSyncError.reset();
    copy.lastSyncErrorCode.reset();
    copy.lastSyncErrorDetail.reset();
  }
  return copy;
}
