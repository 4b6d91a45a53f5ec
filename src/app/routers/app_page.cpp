#include "routers/app_page.h"

#include "binding/home_binding.h"
#include "binding/study_detail_page_binding.h"
#include "pages/study/study_detail_page.h"
#include "pages/widgets/not_built_page.h"

namespace {

// The screens of later subsystems take their routes' places as they arrive.
QWidget* notBuiltPage(const tk::RouteSettings& route) { return new NotBuiltPage(route.name); }

tk::RouteDefinition route(const char* name, std::shared_ptr<tk::Binding> binding = nullptr) {
  return {QString::fromLatin1(name), &notBuiltPage, std::move(binding)};
}

}  // namespace

const std::vector<tk::RouteDefinition>& AppPage::routes() {
  static const std::vector<tk::RouteDefinition> table = {
      route("/", std::make_shared<HomeBinding>()),
      route("/ziriDuzuVove", std::make_shared<HomeBinding>()),
      route("/paintTest"),
      route("/login"),
      route("/activity-center"),
      route("/settings"),
      route("/study", std::make_shared<HomeBinding>()),
      route("/review", std::make_shared<HomeBinding>()),
      route("/review/session"),
      {QStringLiteral("/study/detail"), [](const tk::RouteSettings& r) -> QWidget* { return new StudyDetailPage(r); },
       std::make_shared<StudyDetailPageBinding>()},
  };
  return table;
}
