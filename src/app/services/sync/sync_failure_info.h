#pragma once

#include <QString>

#include <optional>

// Why a sync operation failed, as a study set's setting keeps it: the
// readable reason and the short code are never empty.
struct SyncFailureInfo {
  QString message;
  QString code;
  std::optional<QString> detail;

  bool operator==(const SyncFailureInfo&) const = default;
};
