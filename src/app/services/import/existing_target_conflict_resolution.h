#pragma once

#include "database/models/study_document.h"
#include "services/import/document_conflict_action.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// How a document goes into an existing study set: open the document there
// (replace false, nothing imported), put the new file in its place (replace
// true), or add it under a file name of its own (fileName, no document).
struct ExistingTargetConflictResolution {
  std::optional<StudyDocument> existingDocument;
  std::optional<QString> fileName;
  bool replace = false;

  // Asks the user only when a document of the set has the wanted PDF name,
  // ignoring case; none when the question was closed without an answer.
  using Ask = std::function<QCoro::Task<std::optional<DocumentConflictAction>>(QString wantedName)>;
  static QCoro::Task<std::optional<ExistingTargetConflictResolution>> resolveAsync(
      std::vector<StudyDocument> documents, QString studySetFolder, QString displayName, Ask ask, qint64 nowMilliseconds);
};
