#pragma once

#include "database/models/study_document.h"
#include "pages/command/command_base.h"
#include "pages/command/document_command_snapshot.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"

// Adds a document to the open study set and opens it. Undo deletes it with
// its files into a backup; redo brings back exactly what the undo took.
class CommandAddDocument : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  explicit CommandAddDocument(StudyDocument document) : document(std::move(document)) {}

  // False for a document the set already holds (it is opened all the same).
  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;
  QCoro::Task<void> cleanupAsync() override;

  StudyDocument document;
  DocumentCommandSnapshot snapshot;

 private:
  // Layers and, for a canvas, its configuration; false after taking the
  // document out again when the configuration cannot be made.
  QCoro::Task<bool> _prepareNewDocumentAsync();
};
