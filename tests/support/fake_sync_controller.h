/*
 * Stands in for sync in tests by answering from memory. Settings come from a map, and storing one
 * raises settingsRevision. Most actions leave a text entry in actions, while refreshes, metadata
 * pushes and failure dialogs go to typed lists of their own. The public fields steer the outcome:
 * signedIn answers both sign-in questions, pushFails makes a metadata push throw, and the two
 * callbacks let a test hold a refresh or a download halfway.
 */
#pragma once

#include "controllers/sync_controller.h"
#include "database/models/study_set.h"

#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// Sync settings set by the test; failure dialogs and actions are recorded,
// not run.
class FakeSyncController : public SyncController {
 public:
  struct ShownFailure {
    QString message;
    std::optional<QString> code;
    std::optional<QString> detail;
  };

  void setSetting(const SyncStudySetSetting& setting) {
    // The map is written before the revision rises, so a listener that reads settingOf at once
    // gets the new setting. The revision rises even when the same setting is stored again.
    _settings[setting.studySetId] = setting;
    settingsRevision.set(settingsRevision.value() + 1);
  }
  SyncStudySetSetting settingOf(const QString& studySetId) const override {
    const auto found = _settings.find(studySetId);
    return found != _settings.end() ? found->second : SyncStudySetSetting::localOnly(studySetId);
  }
  QCoro::Task<> showSyncFailureDetailDialogAsync(QWidget&, QString message, std::optional<QString> code,
                                                 std::optional<QString> detail) override {
    shownFailures.push_back({std::move(message), std::move(code), std::move(detail)});
    co_return;
  }

  bool isSignedInForSync() const override { return signedIn; }
  QCoro::Task<bool> ensureSignedInForSyncAsync() override { co_return signedIn; }
  // Records the call, then runs onRefresh when the test has set it.
  QCoro::Task<> refreshCloudStudySetsAsync(CloudRefreshOptions options) override {
    refreshes.push_back(options);
    if (onRefresh) co_await onRefresh(options);
  }
  QCoro::Task<> downloadCloudStudySetAsync(CloudStudySet cloud, Progress onProgress) override {
    record("download", cloud.studySetId);
    // The entry is already in actions when the callback starts, so a test can see the download as
    // begun while onDownload is suspended, or after it throws.
    if (onDownload) co_await onDownload(onProgress);
  }
  QCoro::Task<> deleteCloudStudySetAsync(QString studySetId) override { co_return record("deleteCloud", studySetId); }

  QCoro::Task<> pullBeforeOpenAsync(QString studySetId) override { co_return record("pull", studySetId); }
  QCoro::Task<> pushStudySetMetadataAsync(StudySet studySet) override {
    // Thrown inside the coroutine, so the caller meets the error when it awaits the task. A failed
    // push leaves pushed unchanged.
    if (pushFails) throw std::runtime_error("offline");
    pushed.push_back(std::move(studySet));
    co_return;
  }
  QCoro::Task<> flushAllPendingChangesAsync() override { co_return record("flushAll", {}); }
  QCoro::Task<> recoverFailedSyncsSilentlyAsync() override { co_return record("recover", {}); }
  QCoro::Task<> enableStudySetAsync(StudySet studySet) override { co_return record("enable", studySet.id); }
  QCoro::Task<> pauseStudySetAsync(QString studySetId) override { co_return record("pause", studySetId); }
  QCoro::Task<> resumeStudySetAsync(QString studySetId) override { co_return record("resume", studySetId); }
  QCoro::Task<> disableDeviceAsync(QString studySetId) override { co_return record("disableDevice", studySetId); }
  QCoro::Task<> keepCloudDeletedStudySetLocalAsync(QString studySetId) override {
    co_return record("keepLocal", studySetId);
  }

  bool signedIn = true;
  std::vector<CloudRefreshOptions> refreshes;
  std::function<QCoro::Task<>(CloudRefreshOptions)> onRefresh;
  std::function<QCoro::Task<>(Progress)> onDownload;
  std::vector<ShownFailure> shownFailures;
  // "<action> <study-set id>", in the order called.
  QStringList actions;
  std::vector<StudySet> pushed;
  bool pushFails = false;

 private:
  // The separating space is added even for an empty id, so flushAllPendingChangesAsync leaves
  // "flushAll " with a trailing space, which an exact comparison must include.
  void record(const char* action, const QString& studySetId) {
    actions << QString::fromLatin1(action) + QLatin1Char(' ') + studySetId;
  }

  std::map<QString, SyncStudySetSetting> _settings;
};
