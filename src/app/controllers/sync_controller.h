#pragma once

#include "services/sync/sync_study_set_setting.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The cloud sync of study sets, as the workspace and the home list show it.
// It is registered only where sync is available; without it there is no
// sync state to show.
class SyncController {
 public:
  virtual ~SyncController() = default;

  // Changes whenever the setting of any study set changes.
  tk::Rx<qint64> settingsRevision{0};

  // The set's setting; a set without one reads as sync off, not paused,
  // local only.
  virtual SyncStudySetSetting settingOf(const QString& studySetId) const = 0;
  // A dialog with the failure reason, its code and detail; nothing when the
  // message is blank. Ends when the dialog is closed.
  virtual QCoro::Task<> showSyncFailureDetailDialogAsync(QWidget& context, QString message,
                                                         std::optional<QString> code,
                                                         std::optional<QString> detail) = 0;
};
