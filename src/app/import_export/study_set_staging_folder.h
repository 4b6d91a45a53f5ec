#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

#include "import_export/import_folder_lock.h"

// Where an import puts a study set's files before it writes the set's rows:
// a folder in the study-sets folder named the set's id, "_" and the time in
// milliseconds when it was made. The rows are written naming it, so that
// their commit is the moment the staged files become the set's; only then
// are they moved into the set's own folder and the row pointed there. A
// start that finds a staging folder named by a row finishes that move; one
// that finds it named by none removes it.
class StudySetStagingFolder {
 public:
  struct Made {
    QString path;
    // Held while the import runs, so that no clean-up takes the folder.
    std::shared_ptr<ImportFolderLock> lock;
  };
  static QCoro::Task<Made> createAsync(QString studySetId);
  // The set's id when `folderName` is the name of a staging folder.
  static std::optional<QString> studySetIdOf(const QString& folderName);
  // Whether the stored folder of the set is one of its staging folders.
  static bool isStagingOf(const QString& directory, const QString& studySetId);

  // Exchanges the set's own folder for the staged one, then points the set's
  // row, while it still names the staged folder, at its own folder with its
  // cover inside it. Run again after a kill at any point, it finishes what
  // was left.
  static QCoro::Task<void> moveIntoPlaceAsync(QString studySetId, QString stagingPath);

  // Moves the final folder aside, the staged one into its place and then
  // deletes the old one with every backup an earlier exchange left; puts
  // the old folder back when a move fails, and raises again.
  static void _replaceDirectoryWithRollback(const QString& finalPath, const QString& stagingPath);
  // A path inside `from` (or `from` itself) moved to the same place inside
  // `to`; any other path, such as an asset, as it is.
  static QString _relocatePathFromDirectory(const QString& from, const QString& path, const QString& to);
};
