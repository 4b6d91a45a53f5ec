#include "binding/study_detail_page_binding.h"

#include "controllers/draw_controller.h"

#include <stdexcept>

StudySet StudyDetailPageBinding::resolveStudySetRouteArgs(const std::any& arguments) {
  if (const auto* studySet = std::any_cast<StudySet>(&arguments)) return *studySet;
  const std::string given = arguments.has_value() ? arguments.type().name() : "null";
  throw std::invalid_argument("Unsupported study set route arguments: " + given);
}

void StudyDetailPageBinding::dependencies(const tk::RouteSettings& route) {
  const StudySet studySet = resolveStudySetRouteArgs(route.arguments);
  clearDetailDependencies();
  // The editor controllers of the other subsystems join here as they arrive.
  tk::Container::instance().lazyPut<DrawController>([studySet] {
    return std::make_shared<DrawController>(studySet);
  });
}

void StudyDetailPageBinding::clearDetailDependencies() { _deleteDetailDependency<DrawController>(); }
