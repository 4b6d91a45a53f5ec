/*
 * Supplies the export permission and save dialog, through a registered helper when there is one.
 */
#include "utils/platform_export_helper.h"

#include <QDir>

#include "toolkit/di/container.h"
#include "utils/file_dialog_choice.h"

std::shared_ptr<PlatformExportHelper> PlatformExportHelper::current() {
  auto& container = tk::Container::instance();
  // Looked up on each call, so a helper registered later still takes over from the static one.
  if (container.isRegistered<PlatformExportHelper>()) return container.find<PlatformExportHelper>();
  static const auto platform = std::make_shared<PlatformExportHelper>();
  return platform;
}

QCoro::Task<bool> PlatformExportHelper::requestStoragePermission() { co_return true; }

QCoro::Task<std::optional<QString>> PlatformExportHelper::pickExportPath(QString suggestedFileName) {
  // The name is a by-value parameter kept in the coroutine's frame, so the reference stays valid
  // while the dialog is awaited.
  co_return co_await chooseFileAsync(QStringLiteral("选择导出位置"), [&suggestedFileName](QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(suggestedFileName);
  });
}
