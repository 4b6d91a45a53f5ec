#pragma once

#include "services/sync/sync_failure_info.h"

#include <QString>

#include <exception>
#include <optional>

// Turns any failure of a sync operation into the reason, the code and the
// diagnostic detail a study set's setting records. The reason is the
// server's message, or the text of one of the engine's own named failures;
// any other failure (a malformed answer, a database error) shows the
// fallback and keeps its own text for the detail.
class SyncFailureFormatter {
 public:
  // The reason of every failure of the network.
  static const QString networkMessage;

  static SyncFailureInfo fromError(const std::exception& error, const QString& fallbackMessage);

  // Whether the failure's own text is meant for the user.
  static bool _hasUserText(const std::exception& error);
  static QString _buildErrorCode(const std::exception& error);
  static std::optional<QString> _buildErrorDetail(const std::exception& error);
  static std::optional<QString> _normalizeDetail(const QString& detail);
};
