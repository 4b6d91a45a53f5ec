#pragma once

#include "toolkit/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Kept beside the backup of one undoable document deletion or retired page
// file, from before its first file moves until the backup is dropped: which
// document the backup belongs to and which files of the study-set folder it
// holds. After a kill the next start reads it to tell whether rows still
// name those files (an unfinished deletion or restore) or none does.
struct DocumentDeleteBackupJournal {
  QString studySetId;
  QString filePathName;
  // Where each file lives, relative to the study-set folder; in the backup
  // folder it has the same relative path.
  QStringList relativePaths;

  tk::Json toMap() const;
  // None for text that is not a journal.
  static std::optional<DocumentDeleteBackupJournal> fromText(const QByteArray& text);
  // "<backup folder>.json": a sibling, so that no file of the study set can
  // meet it inside the folder.
  static QString pathFor(const QString& backupFolder);
};
