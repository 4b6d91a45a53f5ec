/*
 * Checks how tk::Navigator keeps its stack of named routes, and what reaches the observers, the
 * container and the screen when that stack changes. The fixture tests share one navigator,
 * container and recorder and set no transition; their pages are labels bearing the route name, so
 * the page on top can be told by its text. The transition tests build their own navigator with
 * plain coloured pages and sample pixels of a grabbed picture to tell which page is visible. Tests
 * push "/" first, so that a later pop or replacement has a route beneath it.
 */
#include "toolkit/nav/navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <stdexcept>

namespace {

// Turns each callback into one line of text, so a test can compare the order of calls and both of
// their routes in a single list.
struct Recorder : tk::RouteObserver {
  QStringList events;
  // A null route is written as "-", so the first push reads "push / over -".
  static QString name(const tk::RouteSettings* route) { return route ? route->name : QString("-"); }
  void didPush(const tk::RouteSettings* route, const tk::RouteSettings* previous) override {
    events << "push " + name(route) + " over " + name(previous);
  }
  void didPop(const tk::RouteSettings* route, const tk::RouteSettings* previous) override {
    events << "pop " + name(route) + " to " + name(previous);
  }
  // The new route is the first parameter but the text names the old one first, giving "replace
  // /detail by /other".
  void didReplace(const tk::RouteSettings* route, const tk::RouteSettings* old) override {
    events << "replace " + name(old) + " by " + name(route);
  }
};

struct Controller {};
struct Kept {};

// Registers a Controller for its route and a permanent Kept; refuses an
// argument of the wrong kind.
struct TestBinding : tk::Binding {
  // A reference to the container that the navigator is also built with; what is put here is what
  // the navigator has to release when the route closes.
  tk::Container& container;
  explicit TestBinding(tk::Container& c) : container(c) {}
  void dependencies(const tk::RouteSettings& route) override {
    // The pointer form of any_cast yields null on a mismatch instead of throwing bad_any_cast, so
    // 7 passes and a std::string ends in invalid_argument. A route without an argument passes too.
    // The check stands before the first put, so a refused route leaves nothing registered.
    if (route.arguments.has_value() && !std::any_cast<int>(&route.arguments)) throw std::invalid_argument("bad argument");
    container.put(std::make_shared<Controller>());
    // Kept outlives the route that registered it, so a second opening of the route would find it
    // in place and skip the put.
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
    // The constructor body runs after all members are built, so the recorder can be handed over
    // although it is declared after the navigator.
    _navigator.addObserver(&_recorder);
  }
  // Makes a builder whose label carries the route's name. It returns a widget without a parent,
  // and the cast to QLabel in the first test relies on this type.
  static std::function<QWidget*(const tk::RouteSettings&)> page() {
    return [](const tk::RouteSettings& route) { return new QLabel(route.name); };
  }

  // Must stay declared before the navigator: members are built in this order and destroyed in
  // reverse, and both the navigator and its /detail binding are set up with this container.
  tk::Container _container;
  tk::Navigator _navigator;
  Recorder _recorder;
};

TEST_F(NavigatorTest, PushAndPopTellTheObserversAndHandTheResultBack) {
  _navigator.pushNamed("/");
  // The int is what TestBinding accepts. The future belongs to this opening of the route and is
  // completed with the value given to pop.
  QFuture<std::any> result = _navigator.pushNamed("/detail", 7);
  EXPECT_EQ(_navigator.currentRouteName(), "/detail");
  EXPECT_EQ(static_cast<QLabel*>(_navigator.currentWidget())->text(), "/detail");
  _navigator.pop(std::string("done"));
  // Has to stop the test on failure, because QFuture::result() blocks until a result is there and
  // would hang on an unfinished one.
  ASSERT_TRUE(result.isFinished());
  EXPECT_EQ(std::any_cast<std::string>(result.result()), "done");
  EXPECT_EQ(_navigator.currentRouteName(), "/");
  EXPECT_EQ(_recorder.events, (QStringList{"push / over -", "push /detail over /", "pop /detail to /"}));
}

TEST_F(NavigatorTest, TheLastRouteIsNeverPopped) {
  _navigator.pushNamed("/");
  EXPECT_FALSE(_navigator.canPop());
  // Called although canPop() has just said no: the call has to leave the single route in place
  // rather than empty the stack.
  _navigator.pop();
  EXPECT_EQ(_navigator.routeCount(), 1);
}

// TestBinding puts a Controller without the permanent mark and a Kept with it; after the pop only
// the second may still be registered.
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
  // The route exists here, but its binding throws; the next line asks for a name that is not in
  // the route table. Both exceptions come straight out of pushNamed, and the count stays at 1 for
  // "/".
  EXPECT_THROW(_navigator.pushNamed("/detail", std::string("not an int")), std::invalid_argument);
  EXPECT_THROW(_navigator.pushNamed("/missing"), std::invalid_argument);
  EXPECT_EQ(_navigator.routeCount(), 1);
  EXPECT_FALSE(_container.isRegistered<Controller>());
}

TEST_F(NavigatorTest, AReplacedRouteIsClosedAndReleased) {
  _navigator.pushNamed("/");
  QFuture<std::any> replaced = _navigator.pushNamed("/detail");
  _navigator.pushReplacementNamed("/other");
  // "/" and "/other" remain: the replacement takes the place of /detail instead of being stacked
  // on it.
  EXPECT_EQ(_navigator.routeCount(), 2);
  EXPECT_EQ(_navigator.currentRouteName(), "/other");
  // The caller that opened /detail gets a finished future even though nothing popped the route
  // with a result.
  EXPECT_TRUE(replaced.isFinished());
  EXPECT_FALSE(_container.isRegistered<Controller>());
  EXPECT_EQ(_recorder.events.last(), "replace /detail by /other");
}

// Builds pages of one flat colour, which a pixel comparison can recognise. The colour is captured
// by value because the builder runs long after this call has returned.
std::function<QWidget*(const tk::RouteSettings&)> colouredPage(QColor colour) {
  return [colour](const tk::RouteSettings&) {
    auto* page = new QWidget;
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    page->setPalette(palette);
    // A child widget does not paint its Window colour by itself; without this the palette change
    // would not show in the picture.
    page->setAutoFillBackground(true);
    return page;
  };
}

// Samples near the left and the right edge of a navigator 200 wide and 100 high, so a page that
// has slid only part of the way fails on one side. Tests using it must first resize to that size.
bool showsAcross(tk::Navigator& navigator, QColor colour) {
  const QImage picture = navigator.grab().toImage();
  return picture.pixelColor(5, 50) == colour && picture.pixelColor(195, 50) == colour;
}

// Counts direct children of any kind, so something a transition lays beside the pages counts as
// well until it is removed. A settled navigator therefore has as many as it has open routes.
int pageWidgets(const tk::Navigator& navigator) {
  return int(navigator.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

TEST(NavigatorTransitionTest, PagesSlideInFromTheRightAndLeaveToTheRight) {
  tk::Container container;
  tk::Navigator navigator({{"/", colouredPage(Qt::red), nullptr}, {"/next", colouredPage(Qt::blue), nullptr}},
                          container);
  // Short enough to run to its end within the test; the other transition tests take 5000 ms so
  // that the slide is still under way when they act.
  navigator.setTransition(tk::SlideTransition(std::chrono::milliseconds(60)));
  navigator.resize(200, 100);
  navigator.show();
  navigator.pushNamed("/");
  EXPECT_TRUE(showsAcross(navigator, Qt::red)) << "the first page has nothing to cover";

  navigator.pushNamed("/next");
  QWidget* next = navigator.currentWidget();
  // 200 is the navigator's width, so the new page starts just beyond the right edge.
  EXPECT_EQ(next->x(), 200);
  EXPECT_TRUE(showsAcross(navigator, Qt::red)) << "the covered page's picture stays until the new page moves in";
  // qWaitFor keeps the event loop turning, which the animation needs to advance. Position 0 alone
  // is not enough: the count must also drop to the two pages, showing that the covered page's
  // picture has been removed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return next->x() == 0 && pageWidgets(navigator) == 2; }));
  EXPECT_TRUE(showsAcross(navigator, Qt::blue));

  navigator.pop();
  // The red page is already the current one after the pop, yet blue must still be seen at this
  // moment.
  EXPECT_TRUE(showsAcross(navigator, Qt::blue)) << "the leaving page's picture starts in place";
  EXPECT_TRUE(QTest::qWaitFor([&] { return pageWidgets(navigator) == 1; }));
  EXPECT_TRUE(showsAcross(navigator, Qt::red));
}

TEST(NavigatorTransitionTest, APageClosedWhileItSlidesInTakesItsTransitionAlong) {
  tk::Container container;
  tk::Navigator navigator({{"/", colouredPage(Qt::red), nullptr}, {"/next", colouredPage(Qt::blue), nullptr}},
                          container);
  navigator.setTransition(tk::SlideTransition(std::chrono::milliseconds(5000)));
  navigator.resize(200, 100);
  navigator.pushNamed("/");
  navigator.pushNamed("/next");
  // Clearing the transition makes the pop immediate, so whatever might remain beside the first
  // page could only come from the push that is still sliding.
  navigator.setTransition(std::nullopt);
  navigator.pop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pageWidgets(navigator) == 1; }));
  EXPECT_EQ(navigator.currentWidget()->x(), 0);
  EXPECT_TRUE(showsAcross(navigator, Qt::red));
}

TEST(NavigatorTransitionTest, ANewTransitionEndsTheRunningOne) {
  tk::Container container;
  tk::Navigator navigator({{"/", colouredPage(Qt::red), nullptr}, {"/next", colouredPage(Qt::blue), nullptr}},
                          container);
  navigator.setTransition(tk::SlideTransition(std::chrono::milliseconds(5000)));
  navigator.resize(200, 100);
  navigator.show();
  navigator.pushNamed("/");
  navigator.pushNamed("/next");
  // Pops while the push is still sliding, and the push below follows while the pop is still
  // sliding, so a running transition is cut short in both directions.
  navigator.pop();
  EXPECT_EQ(navigator.currentWidget()->x(), 0);
  navigator.pushNamed("/next");
  // The second /next starts outside on the right, so the covered red page has to be what shows.
  // Blue here would mean that the picture from the pop was left on top.
  EXPECT_TRUE(showsAcross(navigator, Qt::red)) << "no picture of the page that left lies above the new one";
}

}  // namespace
