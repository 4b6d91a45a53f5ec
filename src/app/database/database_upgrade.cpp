#include "database/database_upgrade.h"

#include <stdexcept>

QCoro::Task<void> DatabaseUpgrade::upgradeAsync(tk::SqlTransaction&, int oldVersion) {
  // Files of earlier versions are refused until their upgrade steps exist;
  // the failure rolls back, so the file stays as it was.
  throw std::runtime_error(QStringLiteral("暂不支持升级版本 %1 的数据库").arg(oldVersion).toStdString());
  co_return;
}
