#pragma once

#include "toolkit/json/json.h"

#include <optional>

// The server's counts for an uploaded batch of events.
struct BatchEventResult {
  std::optional<qint64> acceptedCount;
  std::optional<qint64> duplicateCount;

  // Numbers are truncated to integers; a present value that is no number
  // raises tk::JsonError.
  static BatchEventResult fromJson(const tk::Json& map);
};
