/*
 * Checks a PDF in place, or has an Office document converted by the server and downloads the
 * result. A conversion uploads the file, polls the task with growing pauses, downloads the PDF to
 * a temporary path and checks that it opens. One cancel token runs through the upload, the pauses,
 * the polls and the download, so the dialog can stop any of them. Once a task exists, both success
 * and failure try to delete it on the server, and a failure also removes the local output.
 */
#include "services/import/document_file_import_service.h"

#include "api/document_conversion_api.h"
#include "api/http/account_session_provider.h"
#include "services/import/converted_pdf_file_path.h"
#include "services/import/document_conversion_progress.h"
#include "api/document_import_exceptions.h"
#include "services/import/pdf_import_check.h"
#include "services/import/supported_import_file.h"
#include "base/state_error.h"

#include <QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

const QString kUploading = QStringLiteral("正在上传文件");
const QString kDownloading = QStringLiteral("正在下载 PDF");
const QString kConversionFailed = QStringLiteral("文件转换失败");

// Upload fills 1 to 15 percent of the bar: 50 of 200 bytes gives 3. An unknown total shows a fixed
// 5, which also avoids dividing by zero.
int uploadPercent(qint64 sent, qint64 total) {
  if (total <= 0) return 5;
  return int(std::clamp<qint64>(sent * 15 / total, 1, 15));
}

// Download fills 90 to 97 percent: 50 of 100 bytes gives 93. The last steps are left for the check
// and the clean-up.
int downloadPercent(qint64 received, qint64 total) {
  if (total <= 0) return 90;
  return int(std::min<qint64>(90 + received * 7 / total, 97));
}

// Starting from 500 ms the pauses run 625, 781, 976 and then stay at 1000 ms.
std::chrono::milliseconds nextPollDelay(std::chrono::milliseconds delay) {
  const auto next = std::chrono::milliseconds(std::llround(delay.count() * 1.25));
  return std::clamp(next, std::chrono::milliseconds(500), std::chrono::milliseconds(1000));
}

// The ends without a PDF. Completion is handled before this is asked, and any other status keeps
// the polling going.
bool hasEnded(DocumentConversionStatus status) {
  return status == DocumentConversionStatus::failed || status == DocumentConversionStatus::cancelled ||
         status == DocumentConversionStatus::expired;
}

// Waits for the delay, or less when the handle is cancelled first.
QCoro::Task<> waitUnlessCancelled(std::chrono::milliseconds delay, tk::CancelToken cancel) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  // Cancelling restarts the timer with no delay, so the wait below ends through the same timeout
  // signal. The subscription is declared after the timer and so is destroyed first, as its
  // callback refers to the timer.
  const tk::Subscription cancelled = cancel.onCancelled([&timer] { timer.start(0); });
  co_await qCoro(timer).waitForTimeout();
}

}  // namespace

DocumentFileImportService& DocumentFileImportService::instance() {
  static DocumentFileImportService service;
  return service;
}

bool DocumentFileImportService::isSignedIn(const AccountSessionProvider* session) {
  return session != nullptr && session->hasSession();
}

QCoro::Task<std::optional<ImportedPdfFile>> DocumentFileImportService::prepareAsync(QString sourceFile,
                                                                                   std::optional<QString> displayName) {
  // The type comes from the source path; the display name has no say in it.
  const auto type = SupportedImportFile::fromName(sourceFile);
  if (!type) throw StateError(QStringLiteral("仅支持 PDF、DOC、DOCX、PPT、PPTX"));
  if (*type == SupportedImportFileType::pdf) {
    co_await PdfImportCheck::ensureOpensAsync(sourceFile);
    co_return ImportedPdfFile{sourceFile, displayName.value_or(QFileInfo(sourceFile).fileName()), false};
  }
  if (!isSignedIn(AccountSessionProvider::current().get())) throw DocumentImportLoginRequiredException();
  co_return co_await _convertAsync(std::move(sourceFile), std::move(displayName));
}

QCoro::Task<std::optional<ImportedPdfFile>> DocumentFileImportService::_convertAsync(
    QString sourceFile, std::optional<QString> displayName) {
  // Checked before the dialog opens and anything is uploaded.
  if (QFileInfo(sourceFile).size() > maxOfficeFileBytes) throw DocumentImportFileTooLargeException();
  tk::CancelToken cancel;
  const auto dialog = _showProgressDialog([cancel]() mutable { cancel.cancel(); });
  DocumentConversionProgress* progress = dialog.get();
  progress->update({5, kUploading});
  DocumentConversionTask task;
  try {
    task = co_await DocumentConversionApi::createAsync(
        sourceFile, [progress](qint64 sent, qint64 total) { progress->update({uploadPercent(sent, total), kUploading}); },
        cancel);
  } catch (const DocumentConversionCancelledException&) {
    // No task id has been received yet, so there is nothing to clean up. Other failures of the
    // upload go straight to the caller.
    co_return std::nullopt;
  }

  QString output;
  // The outcome is kept in variables because co_await is not allowed inside a catch handler, and
  // the clean-up after the loop has to await.
  std::exception_ptr failure;
  bool cancelled = false;
  try {
    auto delay = 500ms;
    for (;;) {
      if (progress->wasCancelled()) {
        cancel.cancel();
        throw DocumentConversionCancelledException();
      }
      progress->update({task.progress, _stageMessage(task.stage)});
      if (task.status == DocumentConversionStatus::completed) {
        // Without a display name, "report.docx" becomes "report.pdf"; a given display name is used
        // unchanged.
        const QString name = displayName.value_or(QFileInfo(sourceFile).completeBaseName() + QStringLiteral(".pdf"));
        // Stored outside the try block before the download starts, so that a partly written file
        // can be removed after a failure.
        output = convertedPdfFilePath(name);
        if (output.isEmpty()) throw StateError(kConversionFailed);
        progress->update({90, kDownloading});
        co_await DocumentConversionApi::downloadAsync(
            task.id, output,
            [progress](qint64 received, qint64 total) { progress->update({downloadPercent(received, total), kDownloading}); },
            cancel);
        progress->update({98, QStringLiteral("正在校验 PDF")});
        try {
          co_await PdfImportCheck::ensureOpensAsync(output);
        } catch (const StateError&) {
          // The user chose an Office document, so an error about the PDF is replaced by the
          // general conversion message.
          throw StateError(kConversionFailed);
        }
        // Runs only after the local copy has passed its check, since the server's result is needed
        // until then.
        co_await _deleteTaskBestEffortAsync(task.id);
        progress->update({100, QStringLiteral("转换完成")});
        progress->close();
        co_return ImportedPdfFile{output, name, true};
      }
      if (hasEnded(task.status)) throw StateError(task.errorMessage.value_or(kConversionFailed));
      co_await waitUnlessCancelled(delay, cancel);
      // The wait ends normally when cancelled, so the token is asked here, before another request
      // is sent.
      if (cancel.isCancelled()) throw DocumentConversionCancelledException();
      delay = nextPollDelay(delay);
      task = co_await DocumentConversionApi::getAsync(task.id, cancel);
    }
  } catch (const DocumentConversionCancelledException&) {
    cancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }
  // Cancelled and failed conversions share this clean-up. The output is still empty if the
  // conversion ended before the download, and the file step then does nothing.
  co_await _deleteTaskBestEffortAsync(task.id);
  _deleteFileBestEffort(output);
  progress->close();
  if (cancelled) co_return std::nullopt;
  // Never null here: the loop is left only by returning or by an exception, and each handler sets
  // either the flag or this pointer.
  std::rethrow_exception(failure);
}

std::unique_ptr<DocumentConversionProgress> DocumentFileImportService::_showProgressDialog(
    std::function<void()> cancel) {
  return DocumentConversionProgress::show(std::move(cancel));
}

// A stage not listed here gets the general "processing" text.
QString DocumentFileImportService::_stageMessage(const QString& stage) {
  if (stage == QLatin1String("queued")) return QStringLiteral("正在排队转换");
  if (stage == QLatin1String("converting")) return QStringLiteral("正在转换文档");
  if (stage == QLatin1String("downloading")) return kDownloading;
  return QStringLiteral("正在处理文档");
}

// Logs a std::exception instead of passing it on, so a failed deletion neither spoils a finished
// conversion nor hides the error that ended one.
QCoro::Task<> DocumentFileImportService::_deleteTaskBestEffortAsync(QString taskId) {
  if (taskId.isEmpty()) co_return;
  try {
    co_await DocumentConversionApi::deleteAsync(taskId);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("清理服务端文档转换任务失败: ") + QString::fromUtf8(error.what());
  }
}

// A failed removal is only logged, so the caller still gets the conversion's own outcome.
void DocumentFileImportService::_deleteFileBestEffort(const QString& path) {
  if (path.isEmpty() || !QFile::exists(path)) return;
  QFile file(path);
  if (!file.remove()) qDebug().noquote() << QStringLiteral("清理本地转换临时文件失败: ") + file.errorString();
}
