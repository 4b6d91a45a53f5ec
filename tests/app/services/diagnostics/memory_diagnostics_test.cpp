#include "services/diagnostics/memory_diagnostics.h"

#include "support/run_task.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using tk::test::run;

TEST(MemoryDiagnosticsTest, TheCallersDataGoesOverTheMeasuredValues) {
  const tk::Json snapshot = MemoryDiagnostics::_buildSnapshot({{"rssBytes", 7}, {"cardCount", 3}});
  EXPECT_EQ(snapshot["rssBytes"], 7);
  EXPECT_EQ(snapshot["cardCount"], 3);
  EXPECT_TRUE(snapshot.contains("toolkitImageCacheBytes"));
  EXPECT_GT(MemoryDiagnostics::_buildSnapshot()["rssBytes"].get<qint64>(), 0);
}

TEST(MemoryDiagnosticsTest, AMemoryWarningKeepsTheHostsPlainFiguresAndAnswersTrue) {
  QWidget view;
  tk::Engine engine(&view);
  AppEngine::attach(&engine);
  run(MemoryDiagnostics::initializeAsync());
  const tk::ChannelMap figures{{"free", 12}, {"low", true}, {"state", "critical"}, {"list", tk::ChannelList{1}}};
  EXPECT_EQ(MemoryDiagnostics::_normalizePlatformSnapshot(figures).dump(),
            R"({"free":12,"low":true,"state":"critical"})");
  const tk::MethodChannel channel("vorazo/memory_diagnostics", engine.messenger());
  EXPECT_EQ(run(channel.invokeMethod("memoryWarning", figures)), tk::ChannelValue(true));
  EXPECT_EQ(run(channel.invokeMethod("somethingElse")), tk::ChannelValue());
  AppEngine::attach(nullptr);
}

}  // namespace
