#pragma once

#include <stdexcept>

// Ends a duplication the user stopped.
class StudySetDuplicationCancelled : public std::runtime_error {
 public:
  StudySetDuplicationCancelled() : std::runtime_error("study-set duplication cancelled") {}
};
