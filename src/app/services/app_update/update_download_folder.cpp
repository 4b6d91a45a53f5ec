/*
 * Makes sure a private download folder exists under the temporary directory, and throws the same
 * exception at whichever step fails.
 */
#include "services/app_update/update_download_folder.h"

#include "services/app_update/app_update_install_exception.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFolderName = QStringLiteral("vorazo_updates");

[[noreturn]] void refuse() { throw AppUpdateInstallException(QStringLiteral("无法创建安装包下载目录")); }

}  // namespace

QString UpdateDownloadFolder::ensure() {
  const QString path = QDir(QDir::tempPath()).filePath(kFolderName);
  const QByteArray native = QFile::encodeName(path);
  if (!QDir().mkpath(QDir::tempPath())) refuse();
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) refuse();
  struct stat info {};
  // A folder left by an earlier run gets past mkdir, so it is examined here; lstat does not follow
  // links, which makes a link fail the directory test.
  if (::lstat(native.constData(), &info) != 0) refuse();
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) refuse();
  if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) refuse();
  return path;
}
