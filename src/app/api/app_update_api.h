#pragma once

#include "api/models/app_update_info.h"

#include <QCoroTask>

// The update check of the application server. Raises what HttpClient
// raises, and ApiRequestException for an unsuccessful envelope.
class AppUpdateApi {
 public:
  static QCoro::Task<AppUpdateInfo> checkUpdateAsync(QString currentVersion, qint64 buildNumber);
};
