#pragma once

#include <any>
#include <optional>

#include "database/models/study_set.h"

// The argument of the workspace route "/study/detail": the set, whether its
// password was verified, and the document to show first.
struct StudySetDetailAccessArgs {
  StudySet studySet;
  bool passwordVerified = false;
  std::optional<QString> filePathName;
};

// The study set a route argument names: a StudySet or a
// StudySetDetailAccessArgs; anything else raises std::invalid_argument.
StudySet resolveStudySetRouteArgs(const std::any& argument);
