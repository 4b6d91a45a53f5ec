#pragma once

#include "database/models/study_document.h"

#include <QString>

// The rows of documents that come into a study set from outside: a PDF
// file in the set's folder or a new infinite canvas.
class ImportedDocumentRecord {
 public:
  // The name a new document shows: its file name without the extension,
  // trimmed.
  static QString defaultAliasName(const QString& fileName);
  static StudyDocument pdf(const QString& studySetId, const QString& fileName);
  // Its file path name is the alias with ".canvas"; no file lies behind it.
  static StudyDocument canvas(const QString& studySetId, const QString& aliasName);

 private:
  static StudyDocument _document(const QString& studySetId, const QString& fileName, const QString& aliasName,
                                 DocumentType type);
};
