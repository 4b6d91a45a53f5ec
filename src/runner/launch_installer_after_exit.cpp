#include "runner/launch_installer_after_exit.h"

#include "services/app_update/app_update_install_exception.h"
#include "services/app_update/update_download_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Waits while the process lives (a zombie has ended), then becomes the
// installer. $1 is the process id, $2 the installer's path.
const QString kWaitThenRun = QStringLiteral(
    "while kill -0 \"$1\" 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/\"$1\"/stat 2>/dev/null)\" != Z ]; do "
    "sleep 0.2; done; exec \"$2\"");

bool insideUpdateFolder(const QFileInfo& installer) {
  try {
    return installer.canonicalPath() == QDir(UpdateDownloadFolder::ensure()).canonicalPath();
  } catch (const AppUpdateInstallException&) {
    return false;
  }
}

bool isHandOffable(const QFileInfo& installer) {
  return installer.exists() && !installer.isSymLink() && installer.isFile() && installer.isExecutable() &&
         installer.isReadable() && insideUpdateFolder(installer);
}

}  // namespace

bool launchInstallerAfterExit(const QString& path, qint64 pid) {
  if (path.isEmpty()) return false;
  const QFileInfo installer(path);
  if (!isHandOffable(installer)) return false;
  QProcess waiter;
  waiter.setProgram(QStringLiteral("/bin/sh"));
  waiter.setArguments({QStringLiteral("-c"), kWaitThenRun, QStringLiteral("vorazo-installer"), QString::number(pid),
                       installer.absoluteFilePath()});
  waiter.setWorkingDirectory(QDir::rootPath());
  // The installer outlives this process and must not write into its output.
  waiter.setStandardInputFile(QProcess::nullDevice());
  waiter.setStandardOutputFile(QProcess::nullDevice());
  waiter.setStandardErrorFile(QProcess::nullDevice());
  return waiter.startDetached();
}
