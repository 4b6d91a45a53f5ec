#pragma once

#include <stdexcept>

// Ends a package export whose cancellation test answered true at one of
// the writer's checkpoints.
class ExportCancelledException : public std::runtime_error {
 public:
  ExportCancelledException() : std::runtime_error("study-set export cancelled") {}
};
