/*
 * Checks how memory figures are gathered and how a memory warning from the host is handled. A
 * snapshot joins measured values with those of the caller. A warning arrives over a method channel
 * or by a direct call to the handler, empties the decoded-image cache and leaves a breadcrumb with
 * the crash reporter. That breadcrumb can be seen only in the next event sent, so the last test
 * captures an exception and reads it from a local server.
 */
#include "services/diagnostics/memory_diagnostics.h"

#include "middlewares/local_storage.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"
#include "utils/image_helper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <stdexcept>

namespace {

using tk::test::run;

TEST(MemoryDiagnosticsTest, TheCallersDataGoesOverTheMeasuredValues) {
  // The 7 replaces the measured rssBytes, and cardCount is simply added. The call without data
  // further down shows that the measured figure is above zero.
  const tk::Json snapshot = MemoryDiagnostics::_buildSnapshot({{"rssBytes", 7}, {"cardCount", 3}});
  EXPECT_EQ(snapshot["rssBytes"], 7);
  EXPECT_EQ(snapshot["cardCount"], 3);
  EXPECT_TRUE(snapshot.contains("toolkitImageCacheBytes"));
  EXPECT_GT(MemoryDiagnostics::_buildSnapshot()["rssBytes"].get<qint64>(), 0);
}

TEST(MemoryDiagnosticsTest, AMemoryWarningKeepsTheHostsPlainFiguresAndAnswersTrue) {
  QWidget view;
  tk::Engine engine(&view);
  // The engine is attached before initializeAsync, and the channel below calls through that same
  // engine's messenger.
  AppEngine::attach(&engine);
  run(MemoryDiagnostics::initializeAsync());
  // Numbers, flags and texts are kept, and the list is dropped.
  const tk::ChannelMap figures{{"free", 12}, {"low", true}, {"state", "critical"}, {"list", tk::ChannelList{1}}};
  EXPECT_EQ(MemoryDiagnostics::_normalizePlatformSnapshot(figures).dump(),
            R"({"free":12,"low":true,"state":"critical"})");
  const tk::MethodChannel channel("vorazo/memory_diagnostics", engine.messenger());
  EXPECT_EQ(run(channel.invokeMethod("memoryWarning", figures)), tk::ChannelValue(true));
  // An unknown method is answered with an empty value, not with an error.
  EXPECT_EQ(run(channel.invokeMethod("somethingElse")), tk::ChannelValue());
  // The engine is a local of this test, so it is detached before it is destroyed, or a dangling
  // pointer would stay behind.
  AppEngine::attach(nullptr);
}

// The warning's figure of released bytes is what the decoded-image cache
// held before, since the warning empties it.
TEST(MemoryDiagnosticsTest, AMemoryWarningEmptiesTheImageCacheAndReportsWhatItReleased) {
  tk::test::ScopedPreferences preferences;
  tk::test::LocalHttpServer server;
  qputenv("VORAZO_CRASH_REPORT_ENDPOINT", server.url("/events", "k").toUtf8());
  // Without consent the reporter would not start, and the capture at the end would give no id.
  run(LocalStorage::savePrivacyAgreementAcceptedAsync());
  run(CrashReporterService::instance().initializeAsync());
  QTemporaryDir directory;
  const QString path = directory.filePath("picture.png");
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(path));
  ASSERT_TRUE(run(ImageHelper::instance().getImageAsync(path)).has_value());
  const qint64 held = ImageHelper::instance().debugEstimatedBytes();
  // 40 x 30 pixels of 4 bytes are 4800 bytes, the least the decoded picture can take. The check
  // also makes sure the cache is not empty, or the released figure would prove nothing.
  ASSERT_GE(held, 40 * 30 * 4);

  EXPECT_EQ(run(MemoryDiagnostics::_handlePlatformCallAsync("memoryWarning", tk::ChannelMap{})),
            tk::ChannelValue(true));
  EXPECT_EQ(ImageHelper::instance().debugImageCount(), 0);
  // The exception itself does not matter here: its event carries the breadcrumb of the warning to
  // the server.
  ASSERT_TRUE(run(CrashReporterService::instance().captureExceptionAsync(
                      std::make_exception_ptr(std::runtime_error("x")), "frame"))
                  .has_value());
  const tk::Json crumb = tk::json::parse(QString::fromUtf8(server.requests().constLast().body))["breadcrumbs"][0];
  EXPECT_EQ(crumb["message"], "ios_memory_warning");
  EXPECT_EQ(crumb["data"]["toolkitImageCacheReleasedBytes"], held);
  // Zero shows that the snapshot in the breadcrumb was taken after the cache had been emptied.
  EXPECT_EQ(crumb["data"]["toolkitImageCacheBytes"], 0);
  CrashReporterService::resetInstance();
  qunsetenv("VORAZO_CRASH_REPORT_ENDPOINT");
}

}  // namespace
