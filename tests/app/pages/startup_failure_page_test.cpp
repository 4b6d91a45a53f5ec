/*
 * Shows the startup failure page for a recorded failure and checks its text, its layout and what
 * its two buttons do. SetUp puts a stage and an exception into the shared diagnostics service
 * before the page is built on it. The tests then click a button and wait, because the outcome
 * reaches the page through the event loop.
 */
#include "support/screenshot.h"
#include "pages/startup/startup_failure_page.h"
#include "services/diagnostics/startup_diagnostics_service.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

using tk::test::run;

class StartupFailurePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run(StartupDiagnosticsService::instance().initializeAsync());
    run(StartupDiagnosticsService::instance().stageAsync("database.open_and_upgrade"));
    run(StartupDiagnosticsService::instance().failAsync(
        std::make_exception_ptr(std::runtime_error("database disk image is malformed")), "#0 DBHelper::_initDatabase"));
    _page = std::make_unique<StartupFailurePage>(StartupDiagnosticsService::instance());
    _page->resize(800, 600);
    _page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_page.get()));
  }
  void TearDown() override {
    // The page was built on the service instance, so it goes before the instance is reset.
    _page.reset();
    StartupDiagnosticsService::resetInstance();
  }

  tk::test::TemporaryDataDirectory _data;
  tk::test::ScopedPreferences _preferences;
  std::unique_ptr<StartupFailurePage> _page;
};

// QRect's bottom and right are inclusive, hence the <= in both loops. The area must lie inside the
// image, as pixel() has no defined result outside it. Grey below 100 of 255 counts as dark.
bool hasDarkPixelIn(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 100) return true;
    }
  }
  return false;
}

TEST_F(StartupFailurePageTest, ShowsTheTitleTheSummaryAndBothActions) {
  const QImage image = tk::test::screenshot(*_page, "startup_failure_page");
  auto* title = _page->findChild<QLabel*>("titleBar");
  ASSERT_NE(title, nullptr);
  // With 300 cut from each side, an 800 wide bar leaves the middle 200, so dark text there and
  // none in the corner means a centred title.
  EXPECT_TRUE(hasDarkPixelIn(image, title->geometry().adjusted(300, 10, -300, -10)));
  EXPECT_FALSE(hasDarkPixelIn(image, QRect(2, 2, 60, 20)));
  auto* summary = _page->findChild<QLabel*>("summary");
  EXPECT_EQ(summary->text(),
            "启动阶段：database.open_and_upgrade\n异常：database disk image is malformed\n堆栈：#0 DBHelper::_initDatabase");
  auto* retry = _page->findChild<QPushButton*>("retryButton");
  // Below 400 of the page's 600, so the button sits in the lower third.
  EXPECT_GT(retry->mapTo(_page.get(), QPoint(0, 0)).y(), 400);
}

TEST_F(StartupFailurePageTest, AnUploadWithoutACrashReporterSaysTheReportStaysHere) {
  _page->findChild<QPushButton*>("uploadButton")->click();
  auto* bar = _page->findChild<QLabel*>("messageBar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
  EXPECT_EQ(bar->text(), "未完成上传，报告仍保留在本机。");
}

TEST_F(StartupFailurePageTest, RetryClearsTheFailureAndAsksForARestart) {
  _page->findChild<QPushButton*>("retryButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto labels = _page->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "请关闭应用后重新打开。"; });
  }));
  EXPECT_EQ(tk::Preferences::instance()->getBool("startup_diagnostics_failed"), false);
}

}  // namespace
