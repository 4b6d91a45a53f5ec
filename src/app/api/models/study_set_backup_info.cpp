/*
 * Reads one backup record through the tolerant readers, so a missing text is empty and a missing
 * size is 0.
 */
#include "api/models/study_set_backup_info.h"

#include "api/models/model_json.h"
#include "api/models/study_set_backup_json.h"

using namespace study_set_backup_json;

StudySetBackupInfo StudySetBackupInfo::fromJson(const tk::Json& map) {
  StudySetBackupInfo info;
  info.backupId = textAt(map, "backupId");
  info.sourceStudySetId = textAt(map, "sourceStudySetId");
  info.sourceStudySetName = textAt(map, "sourceStudySetName");
  // present() gives a null pointer for an absent key, which parseInt takes as 0.
  info.sizeBytes = parseInt(model_json::present(map, "sizeBytes"));
  info.createdAt = parseLocalDateTime(model_json::present(map, "createdAt"), QDateTime::currentDateTime());
  return info;
}
