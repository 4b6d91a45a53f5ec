#pragma once

#include "database/models/study_set.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/binding.h"

#include <any>

// The binding of the study workspace ("/study/detail"): a fresh set of
// editor controllers for the opened study set, each made on its first
// lookup, after any left from an earlier workspace are removed by force.
// All factories are in place before any runs, so a controller may look up
// any other of the set while it is made.
class StudyDetailPageBinding : public tk::Binding {
 public:
  // Raises std::invalid_argument for an argument that names no study set,
  // having removed and registered nothing.
  void dependencies(const tk::RouteSettings& route) override;

  static void clearDetailDependencies();

  // The study set of the route's argument: a StudySet or a
  // StudySetDetailAccessArgs.
  static StudySet resolveStudySetRouteArgs(const std::any& arguments);
  // An unprotected set, or one whose password was entered in this run;
  // never a flag of the route's argument, which any code can build.
  static bool isAccessGranted(const StudySet& studySet);

 private:
  template <typename T>
  static void _deleteDetailDependency() {
    tk::Container& container = tk::Container::instance();
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!container.isRegistered<T>() && !container.isPrepared<T>()) return;
      container.remove<T>(true);
    }
  }
};
