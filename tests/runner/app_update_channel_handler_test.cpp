// The installer hand-off on "vorazo/app_update": its argument checks, the
// files it refuses, and a waiter that runs the installer only once the
// process it waits for has ended.
#include "runner/app_update_channel_handler.h"
#include "runner/launch_installer_after_exit.h"
#include "services/app_update/update_download_folder.h"
#include "support/private_temp_directory.h"
#include "support/run_task.h"
#include "support/write_file.h"
#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

using tk::ChannelMap;
using tk::ChannelValue;

// Writes a shell script whose one effect is to create the marker file, so the marker's existence
// proves that the script ran. The single quotes keep spaces in the marker path together, but a
// path that itself holds a single quote would end the quoting early.
QString executableInstaller(const QString& folder, const QString& name, const QString& marker) {
  const QString path = QDir(folder).filePath(name);
  tk::test::writeFile(path, "#!/bin/sh\necho ran > '" + QFile::encodeName(marker) + "'\n");
  QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// One row of the table below; "what" only labels a failure, while the code and the message must
// match exactly.
struct Refusal {
  const char* what;
  ChannelValue arguments;
  const char* code;
  QString message;
};

TEST(AppUpdateChannelHandlerTest, RefusesBadArgumentsAndFilesItMustNotRun) {
  tk::test::PrivateTempDirectory temp;
  const QString folder = UpdateDownloadFolder::ensure();
  const QString marker = temp.path() + "/ran";
  const QString outside = executableInstaller(temp.path(), "setup.sh", marker);
  QString plain = executableInstaller(folder, "plain.sh", marker);
  // Without the execute bit this file differs from a runnable installer in the same folder by that
  // alone, so the refusal can have no other cause.
  QFile(plain).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QString link = folder + "/link.sh";
  // The link itself lies inside the update folder, but it leads to a runnable script outside it. A
  // check of the link's own location alone would let it through.
  QFile::link(outside, link);
  // A high surrogate without its low half is not valid UTF-16, so this non-empty text has no
  // proper encoding as a path.
  QString lone(1, QChar(0xD800));
  const std::vector<Refusal> refusals = {
      {"not a map", ChannelValue("x"), "invalid_arguments", "安装包路径缺失"},
      {"no path", ChannelMap{{"file", "x"}}, "invalid_arguments", "安装包路径缺失"},
      {"path not text", ChannelMap{{"path", 7}}, "invalid_arguments", "安装包路径为空"},
      {"empty path", ChannelMap{{"path", ""}}, "invalid_arguments", "安装包路径为空"},
      {"broken text", ChannelMap{{"path", lone}}, "invalid_arguments", "安装包路径编码无效"},
      {"missing file", ChannelMap{{"path", folder + "/gone.sh"}}, "launch_failed", "无法创建安装程序启动任务"},
      {"a folder", ChannelMap{{"path", folder}}, "launch_failed", "无法创建安装程序启动任务"},
      {"outside the update folder", ChannelMap{{"path", outside}}, "launch_failed", "无法创建安装程序启动任务"},
      {"not executable", ChannelMap{{"path", plain}}, "launch_failed", "无法创建安装程序启动任务"},
      {"a link", ChannelMap{{"path", link}}, "launch_failed", "无法创建安装程序启动任务"},
  };
  int closes = 0;
  const AppUpdateChannelHandler handler([&closes] { ++closes; });
  for (const Refusal& refusal : refusals) {
    try {
      // A refusal arrives as an exception out of run(), so the next line is reached only when the
      // handler accepted the arguments.
      tk::test::run(handler.handle("prepareWindowsInstall", refusal.arguments));
      ADD_FAILURE() << refusal.what << ": handed off";
    } catch (const tk::PlatformException& error) {
      EXPECT_EQ(error.code(), refusal.code) << refusal.what;
      EXPECT_EQ(error.message(), refusal.message) << refusal.what;
    }
  }
  EXPECT_THROW(tk::test::run(handler.handle("install", ChannelValue())), tk::NotImplementedError);
  EXPECT_EQ(closes, 0);
  // An installer started by mistake would run in its own process, so it gets 300 ms to write the
  // marker before its absence counts.
  QTest::qWait(300);
  EXPECT_FALSE(QFile::exists(marker)) << "a refused installer ran";
}

TEST(AppUpdateChannelHandlerTest, RunsTheInstallerOnlyAfterTheWaitedProcessEnded) {
  tk::test::PrivateTempDirectory temp;
  const QString marker = temp.path() + "/ran";
  // Spaces, both kinds of quotes and a command substitution would break or change a shell command
  // that had the path pasted in unquoted.
  const QString installer = executableInstaller(UpdateDownloadFolder::ensure(), "it's a \"setup\" $(x).sh", marker);
  QProcess runner;
  runner.start("sleep", {"1"});
  ASSERT_TRUE(runner.waitForStarted());
  ASSERT_TRUE(launchInstallerAfterExit(installer, runner.processId()));
  // The sleep lasts one second, so this look at 500 ms falls about halfway through the waited
  // process's life.
  QTest::qWait(500);
  EXPECT_FALSE(QFile::exists(marker)) << "the installer ran while the process lived";
  ASSERT_TRUE(runner.waitForFinished(5000));
  // The waiter notices the end on its own schedule, hence polling for up to 5 s instead of a
  // single check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
}

TEST(AppUpdateChannelHandlerTest, AHandOffRepliesAndThenClosesTheWindow) {
  tk::test::PrivateTempDirectory temp;
  const QString marker = temp.path() + "/ran";
  const QString installer = executableInstaller(UpdateDownloadFolder::ensure(), "setup.sh", marker);
  int closes = 0;
  const AppUpdateChannelHandler handler([&closes] { ++closes; });
  // An empty reply means success. The marker is not examined here; the hand-off is judged by the
  // reply and by exactly one call to close.
  EXPECT_EQ(tk::test::run(handler.handle("prepareWindowsInstall", ChannelMap{{"path", installer}})), ChannelValue());
  EXPECT_EQ(closes, 1);
}

}  // namespace
