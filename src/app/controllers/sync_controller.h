#pragma once

#include "api/models/cloud_study_set.h"
#include "services/sync/sync_study_set_setting.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
struct StudySet;

// The cloud sync of study sets, as the workspace and the home list show it.
// It is registered only where sync is available; without it there is no
// sync state to show.
class SyncController {
 public:
  // A long operation's report: the fraction done in [0, 1] and the stage.
  using Progress = std::function<void(double fraction, QString stage)>;
  struct CloudRefreshOptions {
    // Empties the list and its error before asking.
    bool clearBeforeRefresh = false;
    // Neither the sign-in prompt nor a warning on failure.
    bool silent = false;
  };

  virtual ~SyncController() = default;

  // Changes whenever the setting of any study set changes.
  tk::Rx<qint64> settingsRevision{0};
  // The account's cloud copies, as last fetched or as cached.
  tk::Rx<std::vector<CloudStudySet>> cloudStudySets;
  tk::Rx<bool> isRefreshingCloudStudySets{false};
  // The text of the last failed refresh's error; none after a good one.
  tk::Rx<std::optional<QString>> cloudStudySetsError;

  virtual bool isSignedInForSync() const = 0;
  // True at once when signed in; otherwise prompts, opens the login page,
  // and tells whether somebody signed in there.
  virtual QCoro::Task<bool> ensureSignedInForSyncAsync() = 0;
  // Fetches the cloud list; records its own failure in cloudStudySetsError.
  virtual QCoro::Task<> refreshCloudStudySetsAsync(CloudRefreshOptions options) = 0;
  // Brings the cloud copy to this device (or fetches its files again) with
  // sync on; shows its own notices, and may pass an unexpected failure on.
  virtual QCoro::Task<> downloadCloudStudySetAsync(CloudStudySet cloud, Progress onProgress) = 0;
  // Deletes the cloud copy and keeps the local set; shows its own notices.
  virtual QCoro::Task<> deleteCloudStudySetAsync(QString studySetId) = 0;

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

  // The application's resume calls both, neither awaited: the pending
  // changes of every enabled set go up, then the syncs the network broke
  // are retried. Neither shows anything.
  virtual QCoro::Task<> flushAllPendingChangesAsync() = 0;
  virtual QCoro::Task<> recoverFailedSyncsSilentlyAsync() = 0;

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
