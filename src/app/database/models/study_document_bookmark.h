#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// A page of a document marked with a short description; a page may carry
// several.
struct StudyDocumentBookmark {
  QString id;
  QString studySetId;
  QString filePathName;
  // Counted from 1.
  qint64 pageNumber = 1;
  QString description;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();

  tk::Json toMap() const;
  static StudyDocumentBookmark fromMap(const tk::Json& map);
  StudyDocumentBookmark copyWith(QString newDescription, QDateTime newLastUpdateTime) const;
};
