/*
 * Checks the application's route table and the ways back through it: a page's own button, Escape,
 * the back key, the mouse's back button and AppNavigator::back(). AppNavigator holds one root
 * navigator for the whole program, so a test sets its own before it asks to go back and clears it
 * before that navigator goes out of scope. The guarded page uses a small route table of its own,
 * where its answer to a request can be switched.
 */
#include "base/app_navigator.h"
#include "routers/app_page.h"

#include "pages/activity_center/activity_center_page.h"
#include "base/route_pop_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace {

TEST(AppPageTest, TheTenRoutesInTheirOrderWithABindingInstanceEach) {
  QStringList names;
  for (const auto& route : AppPage::routes()) names << route.name;
  // The comparison includes the order, and the binding checks below pick routes by index.
  EXPECT_EQ(names, (QStringList{"/", "/ziriDuzuVove", "/paintTest", "/login", "/activity-center", "/settings", "/study",
                                "/review", "/review/session", "/study/detail"}));
  const auto& routes = AppPage::routes();
  EXPECT_NE(routes[0].binding, nullptr);
  EXPECT_NE(routes[0].binding, routes[1].binding);
  EXPECT_NE(routes[6].binding, routes[7].binding);
}

const tk::RouteDefinition& routeNamed(const QString& name) {
  for (const auto& route : AppPage::routes()) {
    if (route.name == name) return route;
  }
  throw std::out_of_range(name.toStdString());
}

TEST(AppPageTest, TheActivityCentreLeadsBackByItsButtonAndByEscape) {
  tk::Container container;
  tk::Navigator navigator(AppPage::routes(), container);
  navigator.resize(800, 500);
  navigator.show();
  AppNavigator::setRootNavigator(&navigator);
  // Puts a page below the activity centre, so that going back has a visible target.
  navigator.pushNamed("/paintTest");
  navigator.pushNamed("/activity-center");
  auto* page = dynamic_cast<ActivityCenterPage*>(navigator.currentWidget());
  ASSERT_NE(page, nullptr);
  QTest::mouseClick(page->findChild<QAbstractButton*>("activityCenterBack"), Qt::LeftButton);
  EXPECT_EQ(navigator.currentRouteName(), "/paintTest") << "the back button";
  navigator.pushNamed("/activity-center");
  // Escape goes to the widget with the focus, which the window system may grant late, so the test
  // waits for one before it presses the key.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(navigator.currentRouteName(), "/paintTest") << "Escape where the keyboard focus is";
  AppNavigator::setRootNavigator(nullptr);
}

TEST(AppPageTest, BackAtTheFirstRouteDoesNothing) {
  tk::Container container;
  tk::Navigator navigator(AppPage::routes(), container);
  AppNavigator::setRootNavigator(&navigator);
  navigator.pushNamed("/");
  AppNavigator::back();
  EXPECT_EQ(navigator.routeCount(), 1);
  navigator.pushNamed("/activity-center");
  AppNavigator::back();
  EXPECT_EQ(AppNavigator::currentRouteName(), "/");
  AppNavigator::setRootNavigator(nullptr);
  // With no root navigator set, a back request must simply return.
  AppNavigator::back();
}

// Holds its route until it has saved.
class SavingPage : public QWidget, public RoutePopGuard {
 public:
  // The navigator asks this before it pops; a refusal leaves the route in place and is reported
  // through onPopRefused().
  bool canPop() const override { return saved; }
  void onPopRefused() override { ++refusals; }
  bool saved = false;
  int refusals = 0;
};

TEST(AppNavigatorTest, BackRequestsLeaveAGuardedPageToCloseItsRouteItself) {
  tk::Container container;
  // Filled in when the /saving route is built, so it stays null until that route is pushed.
  SavingPage* page = nullptr;
  const auto plain = [](const tk::RouteSettings&) { return new QWidget; };
  tk::Navigator navigator({{"/", plain, nullptr},
                           {"/saving", [&](const tk::RouteSettings&) { return page = new SavingPage; }, nullptr},
                           {"/plain", plain, nullptr}},
                          container);
  AppNavigator::setRootNavigator(&navigator);
  navigator.pushNamed("/");
  navigator.pushNamed("/saving");
  AppNavigator::back();
  QTest::keyClick(page, Qt::Key_Back);
  QTest::mouseClick(page, Qt::BackButton);
  EXPECT_EQ(page->refusals, 3) << "a request, the back key and the back button, each once";
  EXPECT_EQ(navigator.currentRouteName(), "/saving");
  page->saved = true;
  QTest::keyClick(page, Qt::Key_Back);
  EXPECT_EQ(navigator.currentRouteName(), "/");
  navigator.pushNamed("/plain");
  QTest::mouseClick(navigator.currentWidget(), Qt::BackButton);
  EXPECT_EQ(navigator.currentRouteName(), "/") << "an unguarded page closes at once";
  AppNavigator::setRootNavigator(nullptr);
  // The navigator still shows its pages without being root, but its back key handling depends on
  // that role.
  navigator.pushNamed("/plain");
  QTest::keyClick(navigator.currentWidget(), Qt::Key_Back);
  EXPECT_EQ(navigator.currentRouteName(), "/plain") << "only the root navigator answers the back key";
}

}  // namespace
