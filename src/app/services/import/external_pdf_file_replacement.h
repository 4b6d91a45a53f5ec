#pragma once

#include "database/models/study_document.h"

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

  // Replaces a document's file and rewrites its row through writeRow, with
  // the page order fitted to the new file, which is opened to count its
  // pages.
  using RowWrite = std::function<QCoro::Task<bool>(StudyDocument document)>;
  static QCoro::Task<bool> replaceDocumentFileAsync(QString studySetFolder, StudyDocument document,
                                                    QString sourceFile, RowWrite writeRow);
  // Page-order keys of PDF pages the new file lacks are dropped; an order
  // left empty goes, so that the file's own order applies.
  static StudyDocument _fittedToPageCount(StudyDocument document, int pageCount);
};
