#pragma once

#include "services/sync/sync_failure_info.h"

#include <QString>

#include <exception>
#include <optional>

// Turns any failure of a sync operation into the reason, the code and the
// diagnostic detail a study set's setting records.
class SyncFailureFormatter {
 public:
  // The reason of every failure of the network.
  static const QString networkMessage;

  static SyncFailureInfo fromError(const std::exception& error, const QString& fallbackMessage);

  static QString _buildErrorCode(const std::exception& error);
  static std::optional<QString> _buildErrorDetail(const std::exception& error);
  static std::optional<QString> _normalizeDetail(const QString& detail);
};
