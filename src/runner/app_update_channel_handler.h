#pragma once

#include "toolkit/channel/channel_value.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// The channel "vorazo/app_update": `prepareWindowsInstall` hands a verified
// installer over to a waiter that runs it once this process has ended, then
// closes the main window through its normal exit path.
class AppUpdateChannelHandler {
 public:
  explicit AppUpdateChannelHandler(std::function<void()> closeMainWindow);

  QCoro::Task<tk::ChannelValue> handle(QString method, tk::ChannelValue arguments) const;

 private:
  std::function<void()> _closeMainWindow;
};
