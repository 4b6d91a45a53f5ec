#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// Puts a new file in place of a study-set document's file. The old file is
// kept aside until the document's row has been rewritten, and comes back
// when any step fails; the row, its strokes and its other content stay as
// they are, so the notes remain with the new file.
class ExternalPdfFileReplacement {
 public:
  // Rewrites the document's row so that the change reaches the sync journal.
  using RowUpdate = std::function<QCoro::Task<bool>()>;

  // The target is the document's file path name inside the study-set
  // folder; a name that leads out of the folder is refused. False, with a
  // diagnostic line, when the replacement failed.
  static QCoro::Task<bool> _replaceExistingPdfFileAsync(QString studySetFolder, QString filePathName,
                                                        QString sourceFile, RowUpdate updateRow);
};
