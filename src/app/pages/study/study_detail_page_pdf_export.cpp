/*
 * Runs a PDF export from the choice of options to the closing notice. The menu coroutine gathers
 * the options in a dialog and detaches the export coroutine, which asks for a target path, resets
 * the shared progress values, opens the progress dialog, takes a snapshot, narrows it to the
 * chosen pages and hands it to the service. Progress and stage reach the dialog through the page's
 * Rx fields, while a cancel travels the other way through the token. The page may be gone when a
 * coroutine resumes, so both reach it through a QPointer after a suspension.
 */
#include "pages/study/study_detail_page.h"

#include "controllers/document_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/pdf_export_mode_dialog.h"
#include "pages/study/pdf_export_progress_dialog.h"
#include "services/pdf_document_export_service.h"
#include "services/pdf_export_cancellation_token.h"
#include "services/pdf_export_cancelled_exception.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "utils/platform_export_helper.h"

#include <QPointer>

#include <algorithm>

namespace {

// Takes the page from the first viewer of the file that is ready; later viewers are not asked, and
// with none ready the result is empty.
std::optional<int> currentPageOf(DocumentController& documents, const QString& filePathName) {
  for (const auto& viewer : documents.getPdfViewerControllers(filePathName))
    if (viewer && viewer->isReady()) return viewer->pageNumber();
  return std::nullopt;
}

}  // namespace

QCoro::Task<> StudyDetailPage::_showPdfExportMenuAsync(StudyDocument document) {
  QPointer<StudyDetailPage> self(this);
  if (_isDisposed) co_return;
  _hideDocumentDropDownMenu();
  // The dialog's callbacks hold copies of the service and the study set, so making a snapshot or
  // thumbnail does not reach back into the page.
  const auto service = _pdfExportService;
  const StudySet studySet = _studySet;
  auto options = co_await showPdfExportModeDialog(
      this, currentPageOf(*_documents, document.filePathName), document.aliasName,
      [service, document, studySet](bool keepTapes) {
        return service->createSnapshotAsync(document, keepTapes, studySet);
      },
      [service](PdfDocumentExportSnapshot snapshot, PdfExportPageSnapshot page) {
        return service->renderThumbnailAsync(std::move(snapshot), std::move(page));
      });
  if (!options || !self || self->_isDisposed) co_return;
  tk::detach(self->_exportPdfDocumentAsync(std::move(document), std::move(*options)),
             QStringLiteral("exporting a PDF document"));
}

QCoro::Task<> StudyDetailPage::_exportPdfDocumentAsync(StudyDocument document, PdfDocumentExportOptions options) {
  if (document.type != DocumentType::pdf) co_return;
  QPointer<StudyDetailPage> self(this);
  const auto service = _pdfExportService;
  const StudySet studySet = _studySet;
  std::shared_ptr<PdfExportCancellationToken> token;
  try {
    const std::optional<QString> path = co_await PlatformExportHelper::current()->pickExportPath(options.fileName);
    if (!path || !self || self->_isDisposed) co_return;
    self->_pdfExportProgress.set(0.0);
    self->_pdfExportStage.set(QStringLiteral("正在准备文档"));
    self->_isPdfExportCancelling.set(false);
    // Only a flattened export gets a token; in other modes it stays null and _cancelPdfExport does
    // nothing.
    if (options.mode == PdfDocumentExportMode::flattened) token = std::make_shared<PdfExportCancellationToken>();
    self->_pdfExportCancellationToken = token;
    self->_showPdfExportProgressDialog(document.aliasName, options.mode);
    PdfDocumentExportSnapshot snapshot = co_await service->createSnapshotAsync(document, options.keepTapes, studySet);
    // A cancel made while the snapshot was being built takes effect here, before the export itself
    // starts.
    if (token) token->throwIfCancelled();
    snapshot = snapshot.selectPages(options.selectedPageNumbers);
    co_await service->exportAsync(std::move(snapshot), options.mode, *path,
                                  [self](double fraction, const QString& stage) {
                                    if (self) self->_updatePdfExportProgress(stage, fraction);
                                  },
                                  token);
    if (self) {
      self->_closePdfExportProgressDialog();
      self->_showNotice(QStringLiteral("PDF 导出成功"));
    }
  } catch (const PdfExportCancelledException&) {
    if (self) {
      self->_closePdfExportProgressDialog();
      if (!self->_isDisposed) self->_showNotice(QStringLiteral("已取消 PDF 导出"));
    }
  } catch (...) {
    const QString reason = tk::ErrorRouter::describe(std::current_exception());
    if (self) {
      self->_closePdfExportProgressDialog();
      if (!self->_isDisposed) self->_showNotice(QStringLiteral("PDF 导出失败：") + reason);
    }
  }
  if (!self) co_return;
  // Clears the token only if it is still this export's own, so that a later export which has
  // stored another token keeps it and can still be cancelled.
  if (self->_pdfExportCancellationToken == token) self->_pdfExportCancellationToken.reset();
  if (!self->_isDisposed) self->_isPdfExportCancelling.set(false);
}

void StudyDetailPage::_showPdfExportProgressDialog(const QString& aliasName, PdfDocumentExportMode mode) {
  _closePdfExportProgressDialog();
  auto* dialog = new PdfExportProgressDialog(this, aliasName, mode,
                                             {_pdfExportProgress, _pdfExportStage, _isPdfExportCancelling},
                                             [this] { _cancelPdfExport(); });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  _pdfExportDialog = dialog;
  dialog->open();
}

void StudyDetailPage::_closePdfExportProgressDialog() {
  // The dialog deletes itself when closed, which empties the QPointer, so this deletes only a
  // dialog that still exists.
  if (_pdfExportDialog) delete _pdfExportDialog.data();
  _pdfExportDialog = nullptr;
}

void StudyDetailPage::_updatePdfExportProgress(const QString& stage, double fraction) {
  if (_isDisposed) return;
  // Progress that arrives after a cancel is dropped, so the bar and the stage text stay as they
  // were.
  if (_pdfExportCancellationToken && _pdfExportCancellationToken->isCancelled()) return;
  // A fraction of 1.2 is stored as 1.0 and -0.1 as 0.0.
  _pdfExportProgress.set(std::clamp(fraction, 0.0, 1.0));
  _pdfExportStage.set(stage);
}

void StudyDetailPage::_cancelPdfExport() {
  if (!_pdfExportCancellationToken || _pdfExportCancellationToken->isCancelled()) return;
  if (!_isDisposed) _isPdfExportCancelling.set(true);
  _pdfExportCancellationToken->cancel();
}

PdfExportProgressDialog* StudyDetailPage::pdfExportProgressDialog() const { return _pdfExportDialog; }
