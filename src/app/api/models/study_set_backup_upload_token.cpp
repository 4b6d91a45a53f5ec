/*
 * Reads an upload session from its record, leaving a field empty when its key is missing or null.
 */
#include "api/models/study_set_backup_upload_token.h"

#include "api/models/study_set_backup_json.h"

using study_set_backup_json::textAt;

StudySetBackupUploadToken StudySetBackupUploadToken::fromJson(const tk::Json& map) {
  return {textAt(map, "uploadSessionId"), textAt(map, "uploadUrl"), textAt(map, "uploadToken"),
          textAt(map, "uploadObjectKey")};
}
