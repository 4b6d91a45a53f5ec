#pragma once

#include "database/models/study_document.h"
#include "pages/command/document_delete_snapshot.h"

#include <QCoroTask>

#include <optional>

// The one snapshot a document command takes the first time its document is
// to go, and uses for every later deletion and restore: undo and redo take
// groups in stack order, so whatever changed on the document since then has
// been undone again before the command runs.
class DocumentCommandSnapshot {
 public:
  // False when no snapshot can be taken or the deletion failed.
  QCoro::Task<bool> deleteAsync(const StudyDocument& document);
  // False without a snapshot.
  QCoro::Task<bool> restoreAsync();
  // Drops the backup folder; the snapshot stays for nothing else.
  QCoro::Task<void> cleanupAsync();
  bool isTaken() const { return _snapshot.has_value(); }

 private:
  std::optional<DocumentDeleteSnapshot> _snapshot;
};
