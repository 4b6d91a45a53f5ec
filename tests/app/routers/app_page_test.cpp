#include "routers/app_navigator.h"
#include "routers/app_page.h"

#include "pages/widgets/not_built_page.h"
#include "routers/route_pop_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>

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

const tk::RouteDefinition& routeNamed(const QString& name) {
  for (const auto& route : AppPage::routes()) {
    if (route.name == name) return route;
  }
  throw std::out_of_range(name.toStdString());
}

// Built without their bindings: the home binding keeps its controllers in
// the process-wide container for good.
TEST(AppPageTest, EveryRouteWhoseScreenIsNotBuiltSaysSoInChinese) {
  struct Case {
    const char* route;
    const char* title;
    const char* notice;
  };
  const Case cases[] = {{"/activity-center", "活动中心", "活动中心即将开放"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.route);
    std::unique_ptr<QWidget> page(routeNamed(each.route).page({each.route, {}}));
    ASSERT_NE(dynamic_cast<NotBuiltPage*>(page.get()), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>("notBuiltTitle")->text(), QString::fromUtf8(each.title));
    EXPECT_EQ(page->findChild<QLabel*>("notBuiltNotice")->text(), QString::fromUtf8(each.notice));
    EXPECT_EQ(page->findChild<QPushButton*>("notBuiltBack")->text(), "返回");
  }
}

TEST(AppPageTest, ANotBuiltRouteLeadsBackByItsButtonAndByEscape) {
  tk::Container container;
  tk::Navigator navigator(AppPage::routes(), container);
  navigator.resize(800, 500);
  navigator.show();
  AppNavigator::setRootNavigator(&navigator);
  navigator.pushNamed("/paintTest");
  for (const char* route : {"/activity-center"}) {
    SCOPED_TRACE(route);
    navigator.pushNamed(route);
    auto* page = dynamic_cast<NotBuiltPage*>(navigator.currentWidget());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->findChild<QPushButton*>("notBuiltBack"), Qt::LeftButton);
    EXPECT_EQ(navigator.currentRouteName(), "/paintTest") << "the back button";
    navigator.pushNamed(route);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentRouteName(), "/paintTest") << "Escape where the keyboard focus is";
  }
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
