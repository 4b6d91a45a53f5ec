#pragma once

#include "database/models/study_document.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The documents the workspace shows in its tabs and which of them is
// active, read from the study set's rows. It stands where the document
// view's own list takes over once that view is part of the workspace.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class WorkspaceDocuments : public std::enable_shared_from_this<WorkspaceDocuments> {
 public:
  explicit WorkspaceDocuments(QString studySetId);

  // Reads the rows; the first document (or the wanted one) becomes active.
  QCoro::Task<> loadAsync(std::optional<QString> firstFilePathName = std::nullopt);
  const std::vector<StudyDocument>& documents() const { return _documents; }
  std::optional<StudyDocument> activatedDocument() const;
  void activate(const QString& filePathName);

  tk::Rx<qint64> documentsRevision{0};
  // The active document's scope; empty when none is.
  tk::Rx<QString> activeFilePathName;

 private:
  QString _studySetId;
  std::vector<StudyDocument> _documents;
};
