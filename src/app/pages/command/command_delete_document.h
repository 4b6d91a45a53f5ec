#pragma once

#include "database/models/study_document.h"
#include "pages/command/command_base.h"
#include "pages/command/document_command_snapshot.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"

// Deletes a document with everything that hangs on it; undo restores rows
// and files from the backup, which goes when the command leaves the history.
class CommandDeleteDocument : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  explicit CommandDeleteDocument(StudyDocument document) : document(std::move(document)) {}

  QCoro::Task<bool> excuteAsync() override { return snapshot.deleteAsync(document); }
  QCoro::Task<bool> undoAsync() override { return snapshot.restoreAsync(); }
  QCoro::Task<void> cleanupAsync() override { return snapshot.cleanupAsync(); }

  StudyDocument document;
  DocumentCommandSnapshot snapshot;
};
