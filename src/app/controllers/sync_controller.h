#pragma once

#include "services/sync/sync_study_set_setting.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;
struct StudySet;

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

  // When signed in for sync: pulls the set's remote changes before it is
  // opened. Does nothing signed out.
  virtual QCoro::Task<> pullBeforeOpenAsync(QString studySetId) = 0;
  // When signed in for sync: journals the set's row (name, cover, tags and
  // the rest) for upload. Does nothing signed out; raises its failures.
  virtual QCoro::Task<> pushStudySetMetadataAsync(StudySet studySet) = 0;

  // The actions of one set's menu. Each asks for sign-in first (except
  // keeping a cloud-deleted set), reports its own outcome in a notice and
  // never raises.
  virtual QCoro::Task<> enableStudySetAsync(StudySet studySet) = 0;
  virtual QCoro::Task<> pauseStudySetAsync(QString studySetId) = 0;
  virtual QCoro::Task<> resumeStudySetAsync(QString studySetId) = 0;
  // This device leaves the set's sync relation; the cloud copy stays.
  virtual QCoro::Task<> disableDeviceAsync(QString studySetId) = 0;
  // The set whose cloud copy was deleted elsewhere stays here as a local
  // set with sync off.
  virtual QCoro::Task<> keepCloudDeletedStudySetLocalAsync(QString studySetId) = 0;
};
