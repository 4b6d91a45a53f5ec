#include "routers/app_page.h"

#include "binding/home_binding.h"
#include "binding/study_detail_page_binding.h"
#include "controllers/study_controller.h"
#include "pages/draw_demo/drawing_app.h"
#include "pages/home/home_tab_placeholder.h"
#include "pages/home/study_view.h"
#include "pages/home/vorazo_home.h"
#include "pages/study/study_detail_page.h"
#include "pages/widgets/not_built_page.h"
#include "toolkit/di/container.h"

namespace {

// The screens of later subsystems take their routes' places as they arrive.
QWidget* notBuiltPage(const tk::RouteSettings& route) { return new NotBuiltPage(route.name); }

tk::RouteDefinition route(const char* name, std::shared_ptr<tk::Binding> binding = nullptr) {
  return {QString::fromLatin1(name), &notBuiltPage, std::move(binding)};
}

tk::RouteDefinition homeRoute(const char* name, std::function<QWidget*(const tk::RouteSettings&)> page) {
  return {QString::fromLatin1(name), std::move(page), std::make_shared<HomeBinding>()};
}

QWidget* homePage(const tk::RouteSettings&) { return new VorazoHome; }
QWidget* studyPage(const tk::RouteSettings&) {
  return new StudyView(tk::Container::instance().find<StudyController>());
}
// The Review tab's own screen arrives with the review subsystem.
QWidget* reviewPage(const tk::RouteSettings&) {
  return new HomeTabPlaceholder(1, QStringLiteral("复习"), QStringLiteral("复习功能即将开放"));
}

QWidget* studyDetailPage(const tk::RouteSettings& route) { return new StudyDetailPage(route); }
QWidget* paintTestPage(const tk::RouteSettings&) { return new draw_demo::DrawingApp; }

}  // namespace

const std::vector<tk::RouteDefinition>& AppPage::routes() {
  static const std::vector<tk::RouteDefinition> table = {
      homeRoute("/", &homePage),
      homeRoute("/ziriDuzuVove", &homePage),
      {QStringLiteral("/paintTest"), &paintTestPage, nullptr},
      route("/login"),
      route("/activity-center"),
      route("/settings"),
      homeRoute("/study", &studyPage),
      homeRoute("/review", &reviewPage),
      route("/review/session"),
      {QStringLiteral("/study/detail"), &studyDetailPage, std::make_shared<StudyDetailPageBinding>()},
  };
  return table;
}
