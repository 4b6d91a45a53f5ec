#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Where an export goes: the platform's permission and save dialog. Tests
// register their own in the dependency container.
class PlatformExportHelper {
 public:
  virtual ~PlatformExportHelper() = default;

  // The registered helper, else the platform's.
  static std::shared_ptr<PlatformExportHelper> current();

  // The desktop asks no permission for files the user picks.
  virtual QCoro::Task<bool> requestStoragePermission();
  // The path chosen in the save dialog, which proposes suggestedFileName in
  // the home folder; none when the user cancels.
  virtual QCoro::Task<std::optional<QString>> pickExportPath(QString suggestedFileName);
};
