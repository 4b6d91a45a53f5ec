/*
 * Makes a uniquely named, locked folder and ties its removal to the life of the returned object.
 */
#include "import_export/import_work_folder.h"

#include <QFileInfo>
#include <QUuid>

#include "services/files/file_operations.h"
#include "utils/file_system_error.h"

namespace {

const QString kWorkFolderPrefix = QStringLiteral("project_import_");

}  // namespace

QCoro::Task<std::unique_ptr<ImportWorkFolder>> ImportWorkFolder::createAsync() {
  const QString parent = co_await ImportFolderLock::lockFolderAsync();
  for (;;) {
    const QString name = kWorkFolderPrefix + QUuid::createUuid().toString(QUuid::Id128);
    const QString path = parent + QLatin1Char('/') + name;
    // Taken before the folder exists, so the start-up clean-up, which asks for the same lock,
    // cannot remove a fresh folder.
    auto lock = ImportFolderLock::tryTake(parent, name);
    // A lock taken for a path already in use is released here, and the next round tries a new
    // name.
    if (!lock || QFileInfo::exists(path)) continue;
    if (!FileOperations::current()->makeDirectories(path)) {
      throw FileSystemError(QStringLiteral("无法创建导入临时目录"), path);
    }
    co_return std::make_unique<ImportWorkFolder>(path, std::move(lock));
  }
}

bool ImportWorkFolder::isWorkFolderName(const QString& name) { return name.startsWith(kWorkFolderPrefix); }

ImportWorkFolder::ImportWorkFolder(QString path, std::unique_ptr<ImportFolderLock> lock)
    : _path(std::move(path)), _lock(std::move(lock)) {}

ImportWorkFolder::~ImportWorkFolder() { FileOperations::current()->removeDirectoryTree(_path); }
