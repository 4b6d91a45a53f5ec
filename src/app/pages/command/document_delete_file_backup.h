#pragma once

#include <QString>

// One file that deleting a document moves into the snapshot's backup
// folder: from sourcePath to relativePath inside that folder.
struct DocumentDeleteFileBackup {
  QString sourcePath;
  // The file's path inside the study-set folder, so that two files of one
  // name in different folders never meet in the backup.
  QString relativePath;
};
