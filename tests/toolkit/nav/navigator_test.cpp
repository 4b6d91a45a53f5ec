#include "toolkit/nav/navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <stdexcept>

namespace {

struct Recorder : tk::RouteObserver {
  QStringList events;
  static QString name(const tk::RouteSettings* route) { return route ? route->name : QString("-"); }
  void didPush(const tk::RouteSettings* route, const tk::RouteSettings* previous) override {
    events << "push " + name(route) + " over " + name(previous);
  }
  void didPop(const tk::RouteSettings* route, const tk::RouteSettings* previous) override {
    events << "pop " + name(route) + " to " + name(previous);
  }
  void didReplace(const tk::RouteSettings* route, const tk::RouteSettings* old) override {
    events << "replace " + name(old) + " by " + name(route);
  }
};

struct Controller {};
struct Kept {};

// Registers a Controller for its route and a permanent Kept; refuses an
// argument of the wrong kind.
struct TestBinding : tk::Binding {
  tk::Container& container;
  explicit TestBinding(tk::Container& c) : container(c) {}
  void dependencies(const tk::RouteSettings& route) override {
    if (route.arguments.has_value() && !std::any_cast<int>(&route.arguments)) throw std::invalid_argument("bad argument");
    container.put(std::make_shared<Controller>());
    if (!container.isRegistered<Kept>()) container.put(std::make_shared<Kept>(), true);
  }
};

class NavigatorTest : public ::testing::Test {
 protected:
  NavigatorTest()
      : _navigator({{"/", page(), nullptr},
                    {"/detail", page(), std::make_shared<TestBinding>(_container)},
                    {"/other", page(), nullptr}},
                   _container) {
    _navigator.addObserver(&_recorder);
  }
  static std::function<QWidget*(const tk::RouteSettings&)> page() {
    return [](const tk::RouteSettings& route) { return new QLabel(route.name); };
  }

  tk::Container _container;
  tk::Navigator _navigator;
  Recorder _recorder;
};

TEST_F(NavigatorTest, PushAndPopTellTheObserversAndHandTheResultBack) {
  _navigator.pushNamed("/");
  QFuture<std::any> result = _navigator.pushNamed("/detail", 7);
  EXPECT_EQ(_navigator.currentRouteName(), "/detail");
  EXPECT_EQ(static_cast<QLabel*>(_navigator.currentWidget())->text(), "/detail");
  _navigator.pop(std::string("done"));
  ASSERT_TRUE(result.isFinished());
  EXPECT_EQ(std::any_cast<std::string>(result.result()), "done");
  EXPECT_EQ(_navigator.currentRouteName(), "/");
  EXPECT_EQ(_recorder.events, (QStringList{"push / over -", "push /detail over /", "pop /detail to /"}));
}

TEST_F(NavigatorTest, TheLastRouteIsNeverPopped) {
  _navigator.pushNamed("/");
  EXPECT_FALSE(_navigator.canPop());
  _navigator.pop();
  EXPECT_EQ(_navigator.routeCount(), 1);
}

TEST_F(NavigatorTest, ClosingARouteReleasesWhatItsBindingRegisteredWithoutThePermanentMark) {
  _navigator.pushNamed("/");
  _navigator.pushNamed("/detail");
  EXPECT_TRUE(_container.isRegistered<Controller>());
  _navigator.pop();
  EXPECT_FALSE(_container.isRegistered<Controller>());
  EXPECT_TRUE(_container.isRegistered<Kept>());
}

TEST_F(NavigatorTest, ABindingThatFailsOpensNothing) {
  _navigator.pushNamed("/");
  EXPECT_THROW(_navigator.pushNamed("/detail", std::string("not an int")), std::invalid_argument);
  EXPECT_THROW(_navigator.pushNamed("/missing"), std::invalid_argument);
  EXPECT_EQ(_navigator.routeCount(), 1);
  EXPECT_FALSE(_container.isRegistered<Controller>());
}

TEST_F(NavigatorTest, AReplacedRouteIsClosedAndReleased) {
  _navigator.pushNamed("/");
  QFuture<std::any> replaced = _navigator.pushNamed("/detail");
  _navigator.pushReplacementNamed("/other");
  EXPECT_EQ(_navigator.routeCount(), 2);
  EXPECT_EQ(_navigator.currentRouteName(), "/other");
  EXPECT_TRUE(replaced.isFinished());
  EXPECT_FALSE(_container.isRegistered<Controller>());
  EXPECT_EQ(_recorder.events.last(), "replace /detail by /other");
}

}  // namespace
