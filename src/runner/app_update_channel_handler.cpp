/*
 * Checks an update request and starts the installer hand-over before the window closes. Every
 * refusal is thrown as an exception before the close callback is called, so a rejected path or a
 * failed launch leaves the window open.
 */
#include "runner/app_update_channel_handler.h"

#include "runner/launch_installer_after_exit.h"
#include "toolkit/channel/not_implemented_error.h"
#include "toolkit/channel/platform_exception.h"

#include <QCoreApplication>
#include <QStringView>

namespace {

// Being [[noreturn]] lets callers use a pointer straight after its null check without a return of
// their own.
[[noreturn]] void refuse(const char* code, const QString& message) {
  throw tk::PlatformException(QString::fromLatin1(code), message);
}

// Arguments that are no map count as a missing path; a value that is no string counts as an empty
// one.
QString installerPath(const tk::ChannelValue& arguments) {
  const auto* map = arguments.getIf<tk::ChannelMap>();
  const tk::ChannelValue* path = map ? map->find(tk::ChannelValue("path")) : nullptr;
  if (!path) refuse("invalid_arguments", QStringLiteral("安装包路径缺失"));
  const auto* text = path->getIf<QString>();
  if (!text || text->isEmpty()) refuse("invalid_arguments", QStringLiteral("安装包路径为空"));
  if (!QStringView(*text).isValidUtf16()) refuse("invalid_arguments", QStringLiteral("安装包路径编码无效"));
  return *text;
}

}  // namespace

AppUpdateChannelHandler::AppUpdateChannelHandler(std::function<void()> closeMainWindow)
    : _closeMainWindow(std::move(closeMainWindow)) {}

QCoro::Task<tk::ChannelValue> AppUpdateChannelHandler::handle(QString method, tk::ChannelValue arguments) const {
  if (method != QLatin1String("prepareWindowsInstall")) {
    throw tk::NotImplementedError(QStringLiteral("vorazo/app_update"), method);
  }
  const QString path = installerPath(arguments);
  // The process id tells the waiter whose end to wait for, so it must start while this process
  // still runs.
  if (!launchInstallerAfterExit(path, QCoreApplication::applicationPid())) {
    refuse("launch_failed", QStringLiteral("无法创建安装程序启动任务"));
  }
  // The reply goes out first; the window closes on a later turn of the loop.
  _closeMainWindow();
  co_return tk::ChannelValue();
}
