/*
 * Runs the activity center page against a local test server and checks what it shows, requests and
 * opens. A test first publishes a list or plants a fault on the server, then opens the page and
 * polls until the asynchronous load has changed its content. Clicks and drags are sent as Qt mouse
 * events, and the server's request log shows whether a reload happened. The last tests exercise
 * the full screen viewer's zoom and pan arithmetic without the server.
 */
#include "pages/activity_center/activity_center_page.h"

#include "api/activity_center_api.h"
#include "pages/activity_center/activity_poster_card.h"
#include "pages/activity_center/fullscreen_poster_viewer.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "pages/widgets/pull_to_refresh.h"
#include "support/child_widgets.h"
#include "support/screenshot.h"
#include "support/server_client_fixture.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Draws a 600 by 900 picture in memory, so the tests need no image file. The result is Base64
// because the server's control call takes the file as text inside JSON.
std::string posterPng() {
  QImage poster(600, 900, QImage::Format_RGB32);
  poster.fill(QColor(0xFF, 0xE8, 0xC8));
  QPainter painter(&poster);
  painter.fillRect(QRect(60, 80, 480, 300), QColor(0xE8, 0x5D, 0x3A));
  painter.fillRect(QRect(60, 440, 480, 60), QColor(0x23, 0x8F, 0xF2));
  // Ends painting before the image is saved, since the painter would otherwise still be active on
  // it.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  poster.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

// Gives null when the window has no viewer, which lets the tests poll for both its appearance and
// its removal.
FullscreenPosterViewer* viewerIn(const QWidget& window) {
  const auto viewers = childWidgets<FullscreenPosterViewer>(window);
  return viewers.empty() ? nullptr : viewers.front();
}

class ActivityCenterTest : public tk::test::ServerClientFixture {
 protected:
  void servePoster(const std::string& name) {
    server().control("files", {{"name", name}, {"contentBase64", posterPng()}, {"contentType", "image/png"}});
  }
  std::string posterUrl(const std::string& name) const {
    return (server().base("files") + "/files/").toStdString() + name;
  }
  void publish(tk::Json activities) { server().control("activities", std::move(activities)); }
  // The window owns the page, which therefore goes with it at the end of a test. No layout ties
  // their sizes together, so a test that resizes the window must resize the page too.
  ActivityCenterPage& openPage(int width = 1000, int height = 760) {
    window.resize(width, height);
    page = new ActivityCenterPage(&window);
    page->setGeometry(window.rect());
    window.show();
    return *page;
  }
  // Empty while there is no content or while the content is a poster card, so it can be polled
  // during a change of state.
  QString shownStateTitle() const {
    auto* title = page->content() ? page->content()->findChild<QLabel*>("activityStateTitle") : nullptr;
    return title ? title->text() : QString();
  }
  void shoot(const QString& name) {
    // The dark theme comes last and stays applied to the window after the call.
    for (const bool dark : {false, true}) {
      AppTheme::apply(window, dark);
      tk::test::saveShotsAtEachRatio(window, name + (dark ? "_dark" : "_light"));
    }
  }
  int activityListRequests() {
    int count = 0;
    for (const auto& entry : server().requests()) {
      // A match at position 0 means the path starts with this prefix, so a query string after it
      // does not matter. The comparison adds 1 or 0.
      count += entry["path"].get<std::string>().rfind("/app-api/v1/activity-center", 0) == 0;
    }
    return count;
  }
  // Presses at `from` in the window, drags down by `distance` in small steps
  // (checking the indicator halfway) and releases.
  void pullDown(QPoint from, int distance, const std::function<void()>& whilePulling = {}) {
    // The events go to the native window and not to a widget, so Qt itself picks the receiver, as
    // it does for real input.
    QWindow* handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int y = 6; y <= distance; y += 6) QTest::mouseMove(handle, from + QPoint(0, y));
    // Covers the rest when the distance is no multiple of 6, so the pull ends exactly at the
    // wanted distance before the callback looks at it.
    QTest::mouseMove(handle, from + QPoint(0, distance));
    if (whilePulling) whilePulling();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, distance));
  }
  bool filesListenerSawAuthorization() {
    for (const auto& entry : server().requests()) {
      if (entry["listener"] == "files" && !entry["authorization"].is_null()) return true;
    }
    return false;
  }

  // Declared before the window, so it is destroyed after it and the directory outlives the page.
  tk::test::TemporaryDataDirectory dataDir;
  QWidget window;
  ActivityCenterPage* page = nullptr;
};

TEST_F(ActivityCenterTest, TheListSkipsWhatIsNoActivityAndWhatHasNoPoster) {
  // Four entries give two items: the first has a null poster and 7 is no object. The entry without
  // a title gets the standard one, and the numeric title 42 becomes text.
  publish({{{"activityId", "a"}, {"title", "无海报"}, {"posterDownloadUrl", nullptr}},
           7,
           {{"activityId", "b"}, {"posterDownloadUrl", "https://example.test/b.png"}},
           {{"activityId", "c"}, {"title", 42}, {"posterDownloadUrl", "https://example.test/c.png"}}});
  const auto items = run(ActivityCenterApi::fetchPublishedActivitiesAsync());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "活动海报");
  EXPECT_EQ(items[0].posterDownloadUrl, "https://example.test/b.png");
  EXPECT_EQ(items[1].title, "42");
  // A single pair in these braces builds an object, not an array. The call must answer with an
  // empty list instead of failing.
  publish({{"not", "a list"}});
  EXPECT_TRUE(run(ActivityCenterApi::fetchPublishedActivitiesAsync()).empty());
}

TEST_F(ActivityCenterTest, ThePosterShowsWithoutTheAccountsTokenAndOpensFullScreen) {
  signIn();
  servePoster("spring.png");
  publish({{{"title", "春季学习挑战"}, {"posterDownloadUrl", posterUrl("spring.png")}}});
  openPage();
  ActivityPosterCard* card = nullptr;
  // The content is fetched again on every poll because the page replaces it while loading, and a
  // pointer kept from an earlier poll could dangle.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    card = page->content() ? dynamic_cast<ActivityPosterCard*>(page->content()) : nullptr;
    return card && card->hasPoster();
  }, 8000));
  EXPECT_EQ(card->accessibleName(), "查看春季学习挑战大图");
  // Checked only after the poster has arrived, when its request is already in the log. The user is
  // signed in, so a token exists that could have been sent along.
  EXPECT_FALSE(filesListenerSawAuthorization());
  shoot("activity_center_poster");

  QTest::mouseClick(card, Qt::LeftButton);
  FullscreenPosterViewer* viewer = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = viewerIn(window)) != nullptr; }));
  QTest::qWait(400);
  shoot("activity_center_viewer");
  viewer->closeViewer();
  // Closing is polled because the viewer need not be gone when closeViewer returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewerIn(window) == nullptr; }));
}

TEST_F(ActivityCenterTest, TheStatesOfTheLoad) {
  publish(tk::Json::array());
  openPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownStateTitle() == "当前没有活动"; }));
  shoot("activity_center_empty");

  // Publishing changes only the server, so the page keeps its empty state until the button asks
  // again. No file was served under this name, so the list loads but its poster fails, a state
  // with its own title.
  publish({{{"title", "失效海报"}, {"posterDownloadUrl", posterUrl("missing.png")}}});
  QTest::mouseClick(page->content()->findChild<QPushButton*>("activityStateButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownStateTitle() == "海报加载失败"; }, 8000));

  // The answer itself arrives but reports a failure in its body, and its message must reach the
  // user word for word.
  server().fault({{"match", {{"method", "GET"}, {"path", "/app-api/v1/activity-center"}}},
                  {"body", {{"code", 7}, {"message", "活动服务维护中"}, {"data", nullptr}, {"isSuccess", false}}}});
  QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownStateTitle() == "活动加载失败"; }));
  EXPECT_EQ(page->content()->findChild<QLabel*>("activityStateDescription")->text(), "活动服务维护中");
  shoot("activity_center_failed");
}

TEST_F(ActivityCenterTest, BelowSevenHundredPixelsTheHeaderScrollsAndOffersNoRefresh) {
  publish(tk::Json::array());
  // 699 is the widest compact width; the same page at 700 must already show the refresh button.
  openPage(699);
  EXPECT_TRUE(page->isCompact());
  EXPECT_FALSE(page->refreshButton()->isVisible());
  shoot("activity_center_compact");
  window.resize(700, 760);
  page->resize(700, 760);
  EXPECT_FALSE(page->isCompact());
  EXPECT_TRUE(page->refreshButton()->isVisible());
}

TEST_F(ActivityCenterTest, PullingDownAtTheTopReloadsOnceThePullPassesItsMark) {
  signIn();
  servePoster("spring.png");
  publish({{{"title", "春季学习挑战"}, {"posterDownloadUrl", posterUrl("spring.png")}}});
  openPage(699);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* card = page->content() ? dynamic_cast<ActivityPosterCard*>(page->content()) : nullptr;
    return card && card->hasPoster();
  }, 8000));
  auto* indicator = page->findChild<QWidget*>("pull_to_refresh_indicator");
  ASSERT_NE(indicator, nullptr);
  // The drag starts where a click would open the viewer, so the test also shows that a pull is not
  // taken for a tap.
  const QPoint onThePoster = page->content()->mapTo(&window, page->content()->rect().center());
  // Opening the page has already made requests, so later counts are compared with this one.
  const int loads = activityListRequests();

  pullDown(onThePoster, PullToRefresh::triggerDistance / 2);
  // That nothing happens cannot be polled for, so a late request gets time to reach the log first.
  QTest::qWait(300);
  EXPECT_EQ(activityListRequests(), loads) << "a short pull reloads nothing";
  EXPECT_FALSE(indicator->isVisible());
  EXPECT_EQ(viewerIn(window), nullptr) << "a drag over the poster is no tap";

  // The callback runs before the release, the only moment at which the indicator is expected to be
  // visible.
  pullDown(onThePoster, PullToRefresh::triggerDistance + 30, [&] {
    EXPECT_TRUE(indicator->isVisible());
    shoot("activity_center_pulling");
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return activityListRequests() == loads + 1; }, 3000));
  EXPECT_FALSE(indicator->isVisible());
  EXPECT_EQ(viewerIn(window), nullptr);
}

TEST_F(ActivityCenterTest, ClosingThePageDuringALoadChangesNothing) {
  // The answer is held back for 300 ms. The page is deleted after about 50 ms, with the load under
  // way, and the final 500 ms wait lets the late answer arrive, when any use of the deleted page
  // could crash the test.
  server().fault({{"match", {{"method", "GET"}, {"path", "/app-api/v1/activity-center"}}}, {"delayMs", 300}});
  openPage();
  QTest::qWait(50);
  delete page;
  // A deleted child removes itself from its parent, so the window will not delete the page again.
  // Only this pointer is left to clear.
  page = nullptr;
  QTest::qWait(500);
  SUCCEED();
}

TEST(PosterViewerTest, ADoubleClickZoomsAboutThePointAndASecondReturns) {
  QWidget window;
  window.resize(800, 600);
  auto* viewer = new FullscreenPosterViewer({QStringLiteral("海报"), QStringLiteral("http://127.0.0.1:1/p.png")}, &window);
  window.show();
  PanZoomSurface& surface = *viewer->surface();
  const QPointF point(200, 150);
  viewer->_handleDoubleTap(point);
  // m11 is the horizontal scale. It is polled because the zoom need not be finished when the call
  // returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(surface.matrix().m11() - 2.5) < 1e-9; }));
  // The tapped point must map to itself. With scale 2.5 about (200, 150) the shift is (-300,
  // -225), and 200 * 2.5 - 300 gives 200 again.
  EXPECT_LT(QLineF(surface.matrix().map(point), point).length(), 1e-6);
  viewer->_handleDoubleTap(point);
  ASSERT_TRUE(QTest::qWaitFor([&] { return surface.matrix().isIdentity(); }));

  // A scale within a small tolerance of 1 counts as not zoomed: from 1.005 a double tap goes to
  // 2.5, while from 1.02 it returns to 1.
  const std::pair<double, double> cases[] = {{1.005, 2.5}, {1.02, 1.0}};
  for (const auto& [start, zoomed] : cases) {
    const double expected = zoomed;
    surface.setMatrix(QTransform::fromScale(start, start));
    viewer->_handleDoubleTap(point);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(surface.matrix().m11() - expected) < 1e-9; })) << start;
  }
}

TEST(PosterViewerTest, PanningStopsEightyPixelsPastTheEdges) {
  const QSizeF viewport(800, 600);
  // The 80 pixel margin is measured before scaling, so at scale 2 it is 160 on screen. The shift
  // of 500 is cut to 160. Vertically the content with its margin ends at 680 * 2 = 1360, so the
  // lowest shift that still reaches the bottom of the 600 high viewport is -760, and -2000 is
  // raised to that.
  const QTransform far = QTransform(2, 0, 0, 2, 500, -2000);
  const QTransform bounded = FullscreenPosterViewer::_bounded(far, viewport);
  EXPECT_DOUBLE_EQ(bounded.dx(), 160);
  EXPECT_DOUBLE_EQ(bounded.dy(), 600 - 680 * 2);
  // The height does not grow in step with the width: it is 0.9 of a width of 400, 0.7 of 1000 and
  // only 760 at 2000.
  EXPECT_EQ(ActivityPosterCard::posterHeightFor(400), 360);
  EXPECT_EQ(ActivityPosterCard::posterHeightFor(1000), 700);
  EXPECT_EQ(ActivityPosterCard::posterHeightFor(2000), 760);
}

}  // namespace
