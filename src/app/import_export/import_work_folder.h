#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

#include "import_export/import_folder_lock.h"

// The folder an import extracts its package into: "project_import_" and a
// unique suffix in the imports' temporary folder, locked before it is made
// and removed with everything in it when the import ends. One that a killed
// import left is removed by the next start.
class ImportWorkFolder {
 public:
  static QCoro::Task<std::unique_ptr<ImportWorkFolder>> createAsync();
  static bool isWorkFolderName(const QString& name);

  ImportWorkFolder(QString path, std::unique_ptr<ImportFolderLock> lock);
  // Removes the folder, ignoring errors, and then lets go of its lock.
  ~ImportWorkFolder();
  ImportWorkFolder(const ImportWorkFolder&) = delete;
  ImportWorkFolder& operator=(const ImportWorkFolder&) = delete;

  const QString& path() const { return _path; }

 private:
  QString _path;
  std::unique_ptr<ImportFolderLock> _lock;
};
