#pragma once

#include "database/models/study_set.h"

#include <optional>

enum class ExternalPdfImportTargetKind { createNewStudySet, addToExistingStudySet };

// Where a dropped document goes: a new study set, or the given existing one.
struct ExternalPdfImportTarget {
  ExternalPdfImportTargetKind kind;
  // Only for addToExistingStudySet.
  std::optional<StudySet> studySet;
};
