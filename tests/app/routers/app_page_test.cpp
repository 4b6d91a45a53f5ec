#include "routers/app_navigator.h"
#include "routers/app_page.h"

#include "pages/widgets/not_built_page.h"

#include <gtest/gtest.h>

#include <QLabel>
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

}  // namespace
