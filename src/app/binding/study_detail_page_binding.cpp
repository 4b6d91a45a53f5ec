#include "binding/study_detail_page_binding.h"

#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "pages/study/state_machine/tool_base.h"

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
  tk::Container& container = tk::Container::instance();
  container.lazyPut<DrawController>([studySet] { return std::make_shared<DrawController>(studySet); });
  container.lazyPut<DrawObjectController>([studySet] {
    // Registered under its interface, whose type has no start hook of its own.
    auto store = std::make_shared<DrawObjectControllerImpl>(studySet);
    store->onInit();
    return store;
  });
  container.lazyPut<PdfLayoutController>([studySet] { return std::make_shared<PdfLayoutController>(studySet); });
  // Until the extraction tool arrives the workspace starts with a tool that
  // does nothing with the pointers.
  container.lazyPut<PdfToolController>(
      [] { return std::make_shared<PdfToolController>(std::make_shared<ToolBase>()); });
}

void StudyDetailPageBinding::clearDetailDependencies() {
  _deleteDetailDependency<PdfToolController>();
  _deleteDetailDependency<PdfLayoutController>();
  _deleteDetailDependency<DrawObjectController>();
  _deleteDetailDependency<DrawController>();
}
