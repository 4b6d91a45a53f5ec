#pragma once

#include "database/models/study_document.h"
#include "database/models/study_set.h"
#include "database/repos/study_document_repos.h"
#include "services/import/external_pdf_import_target.h"
#include "services/import/external_pdf_open_request.h"
#include "services/import/existing_target_conflict_resolution.h"
#include "services/import/imported_pdf_file.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ExternalPdfImportQueue;
class StudyController;

// Turns documents from outside the study sets into study-set documents: a
// file dropped on the home view goes to a new or an existing set that the
// user chooses, a file picked from the home view's create menu becomes a
// new set. Dropped files are imported one after the other. After an import
// the workspace opens at the document, and a new set takes the document's
// first page as its cover. Every outcome is told to the user.
class ExternalPdfOpenService {
 public:
  static ExternalPdfOpenService& instance();

  // Queues one dropped file; a missing file or one of no supported type is
  // refused with a warning. Returns once the file is queued.
  void importDroppedPdfWithTargetDialogAsync(const QString& file);
  // The home view's drop listener: every file of the drop in its order.
  QCoro::Task<> importDroppedFilesAsync(QStringList files);
  QCoro::Task<> pickAndImportPdfAsNewStudySetAsync();

  QCoro::Task<> _importPdfAsStudySetAsync(ExternalPdfOpenRequest request);
  QCoro::Task<std::optional<ExternalPdfImportTarget>> _showImportTargetDialogAsync(QString displayName);
  QCoro::Task<std::optional<ExistingTargetConflictResolution>> _resolveExistingTargetConflictAsync(
      StudySet studySet, QString displayName);
  // Raise, with the new set removed again, when anything fails.
  QCoro::Task<> _importIntoNewStudySetAsync(ImportedPdfFile prepared, QString displayName);
  QCoro::Task<> _importIntoExistingStudySetAsync(ImportedPdfFile prepared, StudySet studySet, QString displayName,
                                                std::optional<StudyDocument> existingDocument);
  QCoro::Task<bool> _insertAndOpenDocumentAsync(StudyDocument document);
  static void _openImportedStudySet(const QString& filePathName, const StudySet& studySet);
  QCoro::Task<> _returnToHomeBeforeImportAsync();

 private:
  ExternalPdfOpenService();
  // Imports a prepared file, if any, and removes it afterwards when it was
  // converted.
  QCoro::Task<> _importPreparedAsync(std::optional<ImportedPdfFile> prepared,
                                     std::function<QCoro::Task<>(ImportedPdfFile prepared)> import);
  static void _startCoverFromFirstPage(const StudySet& studySet, const QString& pdfFile);
  // A set that still had the default cover gets the file's first page; the
  // workspace open on that set takes the new cover too.
  static QCoro::Task<> _applyFirstPageCoverAsync(QString studySetId, QString pdfFile);
  static std::shared_ptr<StudyController> _studies();

  StudyDocumentRepos _documentRepos;
  std::shared_ptr<ExternalPdfImportQueue> _queue;
  bool _isReturningHome = false;
};
