/*
 * Reads the download address, empty when the key is missing or null.
 */
#include "api/models/study_set_backup_download_url.h"

#include "api/models/study_set_backup_json.h"

StudySetBackupDownloadUrl StudySetBackupDownloadUrl::fromJson(const tk::Json& map) {
  return {study_set_backup_json::textAt(map, "downloadUrl")};
}
