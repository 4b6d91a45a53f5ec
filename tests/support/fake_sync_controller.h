#pragma once

#include "controllers/sync_controller.h"

#include <map>
#include <vector>

// Sync settings set by the test; failure dialogs are recorded, not shown.
class FakeSyncController : public SyncController {
 public:
  struct ShownFailure {
    QString message;
    std::optional<QString> code;
    std::optional<QString> detail;
  };

  void setSetting(const SyncStudySetSetting& setting) {
    _settings[setting.studySetId] = setting;
    settingsRevision.set(settingsRevision.value() + 1);
  }
  SyncStudySetSetting settingOf(const QString& studySetId) const override {
    const auto found = _settings.find(studySetId);
    return found != _settings.end() ? found->second : SyncStudySetSetting{.studySetId = studySetId};
  }
  QCoro::Task<> showSyncFailureDetailDialogAsync(QWidget&, QString message, std::optional<QString> code,
                                                 std::optional<QString> detail) override {
    shownFailures.push_back({std::move(message), std::move(code), std::move(detail)});
    co_return;
  }

  std::vector<ShownFailure> shownFailures;

 private:
  std::map<QString, SyncStudySetSetting> _settings;
};
