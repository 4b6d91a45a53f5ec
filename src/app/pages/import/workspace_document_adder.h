#pragma once

#include "database/models/study_document.h"
#include "database/models/study_set.h"
#include "database/repos/study_document_repos.h"
#include "services/import/imported_pdf_file.h"

#include <QCoroTask>
#include <QDir>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentController;

// Adds documents to the study set open in the workspace: a PDF or Office
// file from disk, a blank PDF page or a new infinite canvas, chosen in a
// small type dialog, and the files dropped on the window while the
// workspace is shown, one after the other. Files from disk get a PDF name of
// their own in the set's folder or, when the set holds one of that name,
// the user opens it, replaces its file or imports a numbered copy. A set
// that still shows the default cover takes a new PDF's first page. Without
// the document view nothing is added and the user is told so. Must be
// owned by a shared_ptr: its coroutines keep it alive.
class WorkspaceDocumentAdder : public std::enable_shared_from_this<WorkspaceDocumentAdder> {
 public:
  using Notice = std::function<void(const QString& text)>;

  // page: where the dialogs show; once it is gone, drops still waiting are
  // not added.
  WorkspaceDocumentAdder(StudySet studySet, QWidget& page, Notice notice);
  // An adder that also takes the files dropped on the window for as long
  // as the page exists.
  static std::shared_ptr<WorkspaceDocumentAdder> attach(StudySet studySet, QWidget& page, Notice notice);

  QCoro::Task<> _showAddDocumentDialog();
  // "pdf", "draft", "infinite_canvas", or none for cancel.
  QCoro::Task<std::optional<QString>> _showAddDocumentTypeSelectDialog();
  QCoro::Task<> _pickAndAddDocumentAsync();
  QCoro::Task<> _addBlankPdfAsync();
  QCoro::Task<> _addInfiniteCanvasAsync();
  QCoro::Task<> _prepareAndAddSourceDocumentAsync(QString file, std::optional<QString> sourceName = std::nullopt);
  QCoro::Task<> _handleDroppedPdfFilesAsync(QStringList files);

  // "空白pdfN.pdf" for the first N from 1 that no document and no file of
  // the folder has, ignoring case.
  static QString _blankPdfFileName(const std::vector<StudyDocument>& documents, const QDir& folder);
  // "zeriN" for the first N whose alias, and whose "zeriN.canvas" as a
  // document's file or a file of the folder, ignoring case, are free.
  static QString _canvasAliasName(const std::vector<StudyDocument>& documents, const QDir& folder);

  const QString unavailableNotice = QStringLiteral("该功能暂不可用");

 private:
  QCoro::Task<> _addPreparedPdfDocumentAsync(ImportedPdfFile prepared);
  QCoro::Task<> _replaceExistingPdfDocumentAsync(ImportedPdfFile prepared, StudyDocument document);
  // Adds through the undo history; the written file goes when that fails.
  QCoro::Task<bool> _addThroughCommandAsync(StudyDocument document, std::optional<QString> writtenFile);
  void _startCoverFromFirstPage(const QString& pdfFile) const;
  // Tells the user an Office document's own failure; false for others.
  bool _showIfKnownFailure(std::exception_ptr failure) const;
  static std::shared_ptr<DocumentController> _documentController();

  StudySet _studySet;
  QPointer<QWidget> _page;
  Notice _notice;
  StudyDocumentRepos _documentRepos;
  bool _isHandlingDroppedPdfs = false;
};
