#pragma once

#include "database/models/study_document_outline_source_type.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One entry of a document's table of contents. The entries of a document
// form a forest through parentId.
struct StudyDocumentOutline {
  QString id;
  QString studySetId;
  QString filePathName;
  std::optional<QString> parentId;
  qint64 sortIndex = 0;
  QString title;
  // Counted from 1.
  qint64 pageNumber = 1;
  StudyDocumentOutlineSourceType sourceType = StudyDocumentOutlineSourceType::userCreated;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();

  struct Changes {
    std::optional<QString> title;
    std::optional<QString> parentId;
    // Makes a top-level entry, whatever parentId says.
    bool clearParentId = false;
    std::optional<qint64> sortIndex;
    std::optional<StudyDocumentOutlineSourceType> sourceType;
    std::optional<QDateTime> lastUpdateTime;
  };

  tk::Json toMap() const;
  static StudyDocumentOutline fromMap(const tk::Json& map);
  StudyDocumentOutline copyWith(const Changes& changes) const;
};
