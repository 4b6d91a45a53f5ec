/*
 * Builds the table that maps route names to page factories and optional bindings. Making the table
 * only stores the factories; calling one returns a new widget. The review session and study detail
 * pages get the route's settings, which the others ignore. Bindings are created along with the
 * table, one per entry that has any, and the table shares in owning them.
 */
#include "routers/app_page.h"

#include "binding/home_binding.h"
#include "pages/activity_center/activity_center_page.h"
#include "binding/review_session_binding.h"
#include "binding/settings_binding.h"
#include "binding/study_detail_page_binding.h"
#include "controllers/study_controller.h"
#include "pages/draw_demo/drawing_app.h"
#include "pages/home/review_view.h"
#include "pages/home/study_view.h"
#include "pages/home/vorazo_home.h"
#include "pages/login/login_page.h"
#include "pages/review/review_session_page.h"
#include "pages/settings/settings_page.h"
#include "pages/study/study_detail_page.h"
#include "base/app_navigator.h"
#include "toolkit/di/container.h"

namespace {

// Each call makes its own HomeBinding, so the four routes built here share no instance. The name
// is read as Latin-1, so plain ASCII names come through as written.
tk::RouteDefinition homeRoute(const char* name, std::function<QWidget*(const tk::RouteSettings&)> page) {
  return {QString::fromLatin1(name), std::move(page), std::make_shared<HomeBinding>()};
}

// Built inside the root navigator, which shows it: built apart, its layout
// would measure its text first in the application's font and then again in
// the theme's, loading font engines that no frame draws.
QWidget* homePage(const tk::RouteSettings&) { return new VorazoHome(AppNavigator::_navigatorFor()); }
// The controller is looked up in the container when the page is built, so it has to be registered
// by then.
QWidget* studyPage(const tk::RouteSettings&) {
  return new StudyView(tk::Container::instance().find<StudyController>());
}
QWidget* reviewPage(const tk::RouteSettings&) { return new ReviewView; }
QWidget* reviewSessionPage(const tk::RouteSettings& route) { return new ReviewSessionPage(route); }
QWidget* studyDetailPage(const tk::RouteSettings& route) { return new StudyDetailPage(route); }
QWidget* settingsPage(const tk::RouteSettings&) { return new SettingsPage; }
QWidget* paintTestPage(const tk::RouteSettings&) { return new draw_demo::DrawingApp; }

}  // namespace

const std::vector<tk::RouteDefinition>& AppPage::routes() {
  // Built on the first call and kept, so the returned reference stays valid; a null binding marks
  // a route without one.
  static const std::vector<tk::RouteDefinition> table = {
      homeRoute("/", &homePage),
      homeRoute("/ziriDuzuVove", &homePage),
      {QStringLiteral("/paintTest"), &paintTestPage, nullptr},
      {QStringLiteral("/login"), [](const tk::RouteSettings&) -> QWidget* { return new LoginPage; }, nullptr},
      {QStringLiteral("/activity-center"), [](const tk::RouteSettings&) -> QWidget* { return new ActivityCenterPage; },
       nullptr},
      {QStringLiteral("/settings"), &settingsPage, std::make_shared<SettingsBinding>()},
      homeRoute("/study", &studyPage),
      homeRoute("/review", &reviewPage),
      {QStringLiteral("/review/session"), &reviewSessionPage, std::make_shared<ReviewSessionBinding>()},
      {QStringLiteral("/study/detail"), &studyDetailPage, std::make_shared<StudyDetailPageBinding>()},
  };
  return table;
}
