#pragma once

#include "toolkit/json/json.h"

#include <QString>

// The upload session the server opens for one backup: where the package
// goes and the form fields that let the storage accept it.
struct StudySetBackupUploadToken {
  QString uploadSessionId;
  QString uploadUrl;
  QString uploadToken;
  QString uploadObjectKey;

  static StudySetBackupUploadToken fromJson(const tk::Json& map);
};
