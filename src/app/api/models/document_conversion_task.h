#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <optional>

enum class DocumentConversionStatus { queued, processing, completed, failed, cancelled, expired };

// One Office conversion on the server, read leniently: an unknown or
// missing status counts as failed.
struct DocumentConversionTask {
  QString id;
  DocumentConversionStatus status = DocumentConversionStatus::failed;
  // 0 to 100.
  int progress = 0;
  QString stage;
  std::optional<QString> errorMessage;

  static DocumentConversionTask fromJson(const tk::Json& map);
};
