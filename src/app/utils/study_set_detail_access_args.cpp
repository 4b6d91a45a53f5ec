/*
 * Takes the study set out of a route argument, bare or wrapped, and names the held type in the
 * exception otherwise.
 */
#include "utils/study_set_detail_access_args.h"

#include <stdexcept>

StudySet resolveStudySetRouteArgs(const std::any& argument) {
  if (const auto* set = std::any_cast<StudySet>(&argument)) return *set;
  if (const auto* args = std::any_cast<StudySetDetailAccessArgs>(&argument)) return args->studySet;
  throw std::invalid_argument(std::string("Unsupported study set route arguments: ") +
                              (argument.has_value() ? argument.type().name() : "null"));
}
