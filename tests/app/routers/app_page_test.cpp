#include "routers/app_navigator.h"
#include "routers/app_page.h"

#include "pages/widgets/not_built_page.h"
#include "routers/route_pop_guard.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <memory>

namespace {

TEST(AppPageTest, TheTenRoutesInTheirOrderWithABindingInstanceEach) {
  QStringList names;
  for (const auto& route : AppPage::routes()) names << route.name;
  EXPECT_EQ(names, (QStringList{"/", "/ziriDuzuVove", "/paintTest", "/login", "/activity-center", "/settings", "/study",
                                "/review", "/review/session", "/study/detail"}));
  const auto& routes = AppPage::routes();
  EXPECT_NE(routes[0].binding, nullptr);
  EXPECT_NE(routes[0].binding, routes[1].binding);
  EXPECT_NE(routes[6].binding, routes[7].binding);
}

TEST(AppPageTest, ARouteWhoseScreenIsNotBuiltSaysSo) {
  std::unique_ptr<QWidget> page(AppPage::routes()[3].page({"/login", {}}));
  ASSERT_NE(dynamic_cast<NotBuiltPage*>(page.get()), nullptr);
  EXPECT_EQ(page->findChild<QLabel*>("routeName")->text(), "/login");
}

TEST(AppPageTest, BackAtTheFirstRouteDoesNothing) {
  tk::Container container;
  tk::Navigator navigator(AppPage::routes(), container);
  AppNavigator::setRootNavigator(&navigator);
  navigator.pushNamed("/");
  AppNavigator::back();
  EXPECT_EQ(navigator.routeCount(), 1);
  navigator.pushNamed("/settings");
  AppNavigator::back();
  EXPECT_EQ(AppNavigator::currentRouteName(), "/");
  AppNavigator::setRootNavigator(nullptr);
  AppNavigator::back();
}

// Holds its route until it has saved.
class SavingPage : public QWidget, public RoutePopGuard {
 public:
  bool canPop() const override { return saved; }
  void onPopRefused() override { ++refusals; }
  bool saved = false;
  int refusals = 0;
};

TEST(AppNavigatorTest, BackRequestsLeaveAGuardedPageToCloseItsRouteItself) {
  tk::Container container;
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
  navigator.pushNamed("/plain");
  QTest::keyClick(navigator.currentWidget(), Qt::Key_Back);
  EXPECT_EQ(navigator.currentRouteName(), "/plain") << "only the root navigator answers the back key";
}

}  // namespace
