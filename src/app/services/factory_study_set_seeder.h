#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

#include "toolkit/async/shared_task.h"

// Creates the sample study set once after a fresh installation, from the
// package among the application's assets. Every reload of the library asks;
// it answers at once unless the creation is still pending.
class FactoryStudySetSeeder {
 public:
  static inline const QString assetPath = QStringLiteral(":/assets/factory/default_study_set.qv");

  // True when the sample exists after the call (created now or found);
  // false when nothing was pending or the creation failed, which leaves it
  // pending for the next reload. Callers meanwhile share one run.
  static QCoro::Task<bool> seedIfPendingAsync();

  // The package's project id; raises when the bytes hold no readable
  // manifest of a supported format.
  static QString _readManifestProjectId(const QByteArray& package);

 private:
  static QCoro::Task<bool> _seedIfPendingInternalAsync();
  static QCoro::Task<bool> _importFromTemporaryFolderAsync(QByteArray package);

  static inline std::optional<tk::SharedTask<bool>> _running;
};
