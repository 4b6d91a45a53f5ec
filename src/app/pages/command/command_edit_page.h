#pragma once

#include "database/models/ex_page.h"
#include "database/models/study_document.h"
#include "pages/command/command_base.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"
#include "pages/command/page_row_change.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class PdfViewerController;

// Deleting a page from, or inserting pages into, the page order of a
// document, as one transaction over every row of the study set the edit
// changes. The first run collects the changed rows with their images
// before and after; undo and redo replay them backwards and forwards. PDF
// files of inserted pages that no row uses any more wait in the study set's
// ".undo/page_resources" until an undo needs them or the command leaves the
// history. After the commit the changes go to the sync journal and the open
// views are refreshed; a failure there never undoes the commit.
class CommandEditPage : public CommandBase, public IUndoable, public ICommandCleanup {
 public:
  ~CommandEditPage() override;

  QCoro::Task<bool> excuteAsync() override { return _applyAsync(false); }
  QCoro::Task<bool> undoAsync() override { return _applyAsync(true); }
  QCoro::Task<void> cleanupAsync() override;
  QString diagnosticLabel() const override { return diagnosticId(); }
  QString diagnosticId() const;

  // The files that commands still in the history may need again, absolute
  // and normalised; the downloaded-resource clean-up keeps them.
  static QSet<QString> protectedResourcePaths(const QString& studySetId);

  StudyDocument document;
  QStringList pageOrder;
  qint64 pageNumber;
  // None for a delete.
  std::optional<ExPage> newPage;
  std::vector<ExPage> additionalPages;
  std::optional<QString> templatePageKey;
  std::vector<PageRowChange> _changes;
  bool _applied = false;
  std::optional<QString> _studySetDir;

 protected:
  CommandEditPage(StudyDocument document, QStringList pageOrder, qint64 pageNumber, std::optional<ExPage> newPage,
                  std::vector<ExPage> additionalPages, std::optional<QString> templatePageKey);

 private:
  QCoro::Task<bool> _applyAsync(bool undo);
  QCoro::Task<void> _runTransactionAsync(bool undo, QString& stage);
  QCoro::Task<void> _replayAsync(tk::SqlExecutor& executor, bool undo, QString& stage);
  QCoro::Task<void> _checkStoredPageOrderAsync(tk::SqlExecutor& executor, bool undo);
  QString _strokeBackupFolder();
  void _clearStrokeBackups();
  void _reportChanges(bool undo) const;
  QCoro::Task<void> _refreshAsync();
  void _captureViewerZooms();
  void _showRefreshFailureNotice() const;
  QString _label(bool undo) const;

  // Page resources.
  QCoro::Task<void> _restorePdfResourcesAsync(bool undo);
  QCoro::Task<void> _retireUnusedPdfResourcesAsync();
  std::optional<QString> _pdfResource(const std::optional<tk::SqlRow>& row) const;
  static std::optional<QString> _resource(const QString& table, const std::optional<tk::SqlRow>& row);
  // The command's file resources of both sides of all changes, absolute.
  QSet<QString> _resourcePaths() const;

  std::unique_ptr<QTemporaryDir> _strokeBackupDir;
  std::map<PdfViewerController*, double> _viewerZooms;

  static QSet<CommandEditPage*>& _liveCommands();
  // Retired PDF resource to its backup copy, for all commands.
  static QHash<QString, QString>& _pdfBackups();
};
