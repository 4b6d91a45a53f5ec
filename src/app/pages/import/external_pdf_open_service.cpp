/*
 * Runs the import of outside documents as a chain of coroutines. Dropped files are queued, and
 * each request then returns to the home route, asks for a target set, settles a name clash, has
 * the file prepared and stores it. A picked file skips the queue and the target dialog and goes
 * into a new set. Errors travel outwards as exceptions: _importPreparedAsync() removes a converted
 * file on the way, known failures are shown here, and the rest of a queued import's failures reach
 * the queue.
 */
#include "pages/import/external_pdf_open_service.h"

#include "api/http/account_session_provider.h"
#include "controllers/document_controller.h"
#include "controllers/study_controller.h"
#include "pages/home/study_set_action_coordinator.h"
#include "pages/import/document_conflict_dialog.h"
#include "pages/import/import_target_dialog.h"
#include "base/app_navigator.h"
#include "services/diagnostics/performance_trace.h"
#include "services/import/device_pdf_picker_service.h"
#include "services/import/document_file_import_service.h"
#include "services/import/document_import_failure.h"
#include "services/import/external_pdf_file_names.h"
#include "services/import/external_pdf_file_replacement.h"
#include "services/import/external_pdf_import_queue.h"
#include "services/import/imported_document_record.h"
#include "services/import/pdf_first_page_cover.h"
#include "services/import/study_set_file_copy.h"
#include "services/import/supported_import_file.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"
#include "base/state_error.h"
#include "utils/study_set_detail_access_args.h"
#include "base/user_notice.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>

namespace {

const QString kHomeRoute = QStringLiteral("/");
// Together with kFrame this bounds the wait for the home route: 30 waits of 16 ms are about 480
// ms.
constexpr int kMaxFramesToReachHome = 30;
constexpr std::chrono::milliseconds kFrame{16};

const DocumentImportFailure::Notices& homeNotices() {
  static const DocumentImportFailure::Notices notices{&UserNotice::warn, &UserNotice::error};
  return notices;
}

qint64 nowMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }

// A monotonic clock for the queue, unaffected by changes to the system time that nowMilliseconds()
// follows.
std::chrono::microseconds steadyNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

tk::OverlayHost* dialogHost() {
  tk::Navigator* navigator = AppNavigator::_navigatorFor();
  return navigator ? tk::OverlayHost::of(navigator) : nullptr;
}

// Turns a missing host into a StateError, so an import that needs an answer from the user fails
// with a message instead of using a null pointer.
tk::OverlayHost& requireDialogHost() {
  tk::OverlayHost* host = dialogHost();
  if (!host) throw StateError(QStringLiteral("没有可显示对话框的窗口"));
  return *host;
}

QCoro::Task<> waitOneFrameAsync() {
  QTimer timer;
  timer.setSingleShot(true);
  // The timer must be running before it is awaited. It lives in the coroutine frame, so it
  // survives the suspension.
  timer.start(kFrame);
  co_await qCoro(timer).waitForTimeout();
}

// Null means that no document workspace is registered; callers then use the repository directly or
// skip the workspace update.
std::shared_ptr<DocumentController> openWorkspace() {
  auto& container = tk::Container::instance();
  return container.isRegistered<DocumentController>() ? container.find<DocumentController>() : nullptr;
}

bool listsDocument(const DocumentController& documents, const StudyDocument& document) {
  const auto& listed = documents.documents();
  return std::any_of(listed.begin(), listed.end(), [&](const StudyDocument& known) {
    return known.studysetId == document.studysetId && known.filePathName == document.filePathName;
  });
}

void tryDeleteFile(const QString& file) {
  if (QFileInfo::exists(file)) QFile::remove(file);
}

}  // namespace

ExternalPdfOpenService& ExternalPdfOpenService::instance() {
  static ExternalPdfOpenService service;
  return service;
}

// The queue's callback keeps a plain this, which holds because the constructor is private and the
// one object is the static in instance(), alive until the program exits.
ExternalPdfOpenService::ExternalPdfOpenService()
    : _queue(ExternalPdfImportQueue::create(
          [this](ExternalPdfOpenRequest request) { return _importPdfAsStudySetAsync(std::move(request)); },
          &UserNotice::error, &steadyNow)) {}

std::shared_ptr<StudyController> ExternalPdfOpenService::_studies() {
  return tk::Container::instance().find<StudyController>();
}

void ExternalPdfOpenService::importDroppedPdfWithTargetDialogAsync(const QString& file) {
  // isFile() is false for folders as well as for missing paths, so a dropped folder gets the same
  // warning.
  if (!QFileInfo(file).isFile() || !SupportedImportFile::isSupported(file)) {
    UserNotice::warn(QStringLiteral("请拖入 PDF、DOC、DOCX、PPT 或 PPTX 文件"));
    return;
  }
  _queue->_enqueue(ExternalPdfOpenRequest{file, QFileInfo(file).fileName()});
}

QCoro::Task<> ExternalPdfOpenService::importDroppedFilesAsync(QStringList files) {
  // Every file passes the single-file check on its own, so an unsupported one gets its warning
  // while the others are still queued. Nothing is awaited: the task ends when the files are
  // queued, not when they are imported.
  for (const QString& file : files) importDroppedPdfWithTargetDialogAsync(file);
  co_return;
}

QCoro::Task<> ExternalPdfOpenService::pickAndImportPdfAsNewStudySetAsync() {
  std::exception_ptr failure;
  try {
    const auto picked = co_await DevicePdfPickerService::instance().pickDocumentAsync();
    // An empty pick ends without a notice.
    if (!picked) co_return;
    co_await _importPreparedAsync(
        co_await DocumentFileImportService::instance().prepareAsync(picked->file, picked->displayName),
        [this](ImportedPdfFile prepared) { return _importIntoNewStudySetAsync(prepared, prepared.displayName); });
  } catch (...) {
    failure = std::current_exception();
  }
  // No queue stands behind this path, so a failure that showIfKnown() does not cover is logged and
  // shown here instead of being rethrown.
  if (!failure || DocumentImportFailure::showIfKnown(failure, homeNotices())) co_return;
  const QString text = tk::ErrorRouter::describe(failure);
  qWarning().noquote() << QStringLiteral("选择并导入文件失败: ") + text;
  UserNotice::error(QStringLiteral("导入文件失败：") + text);
}

// Failures other than the two an Office document meets go to the queue,
// which tells the user and goes on with the next file.
QCoro::Task<> ExternalPdfOpenService::_importPdfAsStudySetAsync(ExternalPdfOpenRequest request) {
  // Checked again here because the file may have gone while the request waited in the queue.
  if (!QFileInfo(request.path).isFile()) {
    UserNotice::error(QStringLiteral("外部文件不存在"));
    co_return;
  }
  // Going home comes first, so the pages have been popped before the target dialog opens.
  co_await _returnToHomeBeforeImportAsync();
  const std::optional<ExternalPdfImportTarget> target = co_await _showImportTargetDialogAsync(request.displayName);
  if (!target) co_return;
  std::exception_ptr failure;
  try {
    auto& preparation = DocumentFileImportService::instance();
    if (target->kind == ExternalPdfImportTargetKind::createNewStudySet) {
      co_await _importPreparedAsync(co_await preparation.prepareAsync(request.path), [this](ImportedPdfFile prepared) {
        return _importIntoNewStudySetAsync(prepared, prepared.displayName);
      });
      co_return;
    }
    const StudySet studySet = *target->studySet;
    // The password is asked for before the set's documents are read or its file names compared;
    // without it the import ends here.
    if (!co_await StudySetActionCoordinator::verifyPasswordIfNeededAsync(studySet, QStringLiteral("添加文档")))
      co_return;
    const auto resolution = co_await _resolveExistingTargetConflictAsync(studySet, request.displayName);
    if (!resolution) co_return;
    // Opening the existing document needs no file work, so this returns before anything is
    // prepared or converted. Past this point an existing document means replace, and an empty one
    // means add under the resolved name.
    if (resolution->existingDocument && !resolution->replace) {
      _openImportedStudySet(resolution->existingDocument->filePathName, studySet);
      co_return;
    }
    co_await _importPreparedAsync(
        co_await preparation.prepareAsync(request.path, resolution->fileName),
        [this, studySet, existing = resolution->existingDocument](ImportedPdfFile prepared) {
          return _importIntoExistingStudySetAsync(prepared, studySet, prepared.displayName, existing);
        });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !DocumentImportFailure::showIfKnown(failure, homeNotices())) std::rethrow_exception(failure);
}

QCoro::Task<> ExternalPdfOpenService::_importPreparedAsync(
    std::optional<ImportedPdfFile> prepared, std::function<QCoro::Task<>(ImportedPdfFile prepared)> import) {
  if (!prepared) co_return;
  std::exception_ptr failure;
  try {
    // The callback gets a copy, so prepared->file still names the file when it is removed below.
    // The import must be done with that file once its task ends.
    co_await import(*prepared);
  } catch (...) {
    // Held back so that the removal below runs on success and on failure alike.
    failure = std::current_exception();
  }
  // A converted file is ours to remove; the user's own file never is.
  if (prepared->isConverted) tryDeleteFile(prepared->file);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> ExternalPdfOpenService::_returnToHomeBeforeImportAsync() {
  // A call made while another is on its way home returns at once instead of popping pages a second
  // time.
  if (_isReturningHome) co_return;
  _isReturningHome = true;
  // A destructor resets the flag on every way out, including an exception during one of the waits;
  // a flag left set would turn later calls into no-ops.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clearFlag{_isReturningHome};
  tk::Navigator* navigator = AppNavigator::_navigatorFor();
  if (navigator && navigator->currentRouteName() != kHomeRoute) {
    while (navigator->canPop()) navigator->pop();
    // The route name may change only some frames after the pops. When the limit is reached the
    // import goes on regardless.
    for (int frame = 0; frame < kMaxFramesToReachHome && AppNavigator::currentRouteName() != kHomeRoute; ++frame)
      co_await waitOneFrameAsync();
  }
  // Runs even when home was already showing, so the event loop gets at least one turn before the
  // caller opens a dialog.
  co_await waitOneFrameAsync();
}

QCoro::Task<std::optional<ExternalPdfImportTarget>> ExternalPdfOpenService::_showImportTargetDialogAsync(
    QString displayName) {
  co_return co_await ImportTargetDialog::showAsync(requireDialogHost(), _studies(), displayName);
}

QCoro::Task<std::optional<ExistingTargetConflictResolution>>
ExternalPdfOpenService::_resolveExistingTargetConflictAsync(StudySet studySet, QString displayName) {
  std::vector<StudyDocument> documents = co_await _documentRepos.getListAsync(studySet.id);
  const QString folder = co_await studySet.directoryAsync();
  // The dialog is passed in as a callback, so resolveAsync() decides whether the user is asked at
  // all. An empty result makes the caller stop without importing.
  co_return co_await ExistingTargetConflictResolution::resolveAsync(
      std::move(documents), folder, displayName,
      [](QString wantedName) { return DocumentConflictDialog::showAsync(requireDialogHost(), wantedName); },
      nowMilliseconds());
}

QCoro::Task<> ExternalPdfOpenService::_importIntoNewStudySetAsync(ImportedPdfFile prepared, QString displayName) {
  const auto studies = _studies();
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString folder = co_await AppPaths::studySetDirectoryAsync(id);
  // The set is new and has no documents yet, so no names are passed as reserved.
  const QString fileName = ExternalPdfFileNames::_resolveUniquePdfFileName(displayName, QDir(folder), {},
                                                                           nowMilliseconds());
  const QString target = QDir(folder).filePath(fileName);
  const StudySet studySet{.id = id,
                          .name = ExternalPdfFileNames::_buildStudySetName(fileName),
                          .dir = folder,
                          .ownerAccountId = AccountSessionProvider::currentAccountIdOrGuest()};
  // Tells the rollback how far the import got. False means the set was not stored and removing its
  // folder is enough; true means it has to be deleted through the controller.
  bool added = false;
  std::exception_ptr failure;
  try {
    StudySetFileCopy::copyNew(prepared.file, target);
    added = co_await studies->addStudySetAsync(studySet);
    if (!added) throw StateError(QStringLiteral("创建学习集失败"));
    if (!co_await _documentRepos.insertAsync(ImportedDocumentRecord::pdf(id, fileName)))
      throw StateError(QStringLiteral("创建 PDF 文档失败"));
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, and the rollback has to await, so the
    // exception is kept until after the block.
    failure = std::current_exception();
  }
  if (failure) {
    if (added)
      co_await studies->permanentlyDeleteStudySetAsync(id);
    else
      QDir(folder).removeRecursively();
    qWarning().noquote() << QStringLiteral("创建新学习集导入失败: ") + tk::ErrorRouter::describe(failure);
    // Rethrown after the rollback, so that _importPreparedAsync() can remove a converted file and
    // the outer caller can tell the user.
    std::rethrow_exception(failure);
  }
  _openImportedStudySet(fileName, studySet);
  // The cover is made from the copy in the set's folder, not from prepared.file, which may be
  // deleted while the detached task is still running.
  _startCoverFromFirstPage(studySet, target);
  UserNotice::success(QStringLiteral("已导入 PDF：") + fileName);
}

QCoro::Task<> ExternalPdfOpenService::_importIntoExistingStudySetAsync(ImportedPdfFile prepared, StudySet studySet,
                                                                      QString displayName,
                                                                      std::optional<StudyDocument> existingDocument) {
  // Read again because dialogs and the file's preparation were awaited since the set was chosen,
  // and its data may have changed. If the lookup finds nothing, the caller's copy is used.
  const std::optional<StudySet> stored = co_await _studies()->findStudySetByIdAsync(studySet.id);
  const StudySet target = stored.value_or(studySet);
  const QString folder = co_await target.directoryAsync();
  if (existingDocument) {
    const bool replaced = co_await ExternalPdfFileReplacement::replaceDocumentFileAsync(
        folder, *existingDocument, prepared.file, [this](StudyDocument row) { return _documentRepos.updateAsync(row); });
    // Returns instead of throwing, because the user has been told here and an exception would
    // bring a second notice from the handlers above.
    if (!replaced) {
      UserNotice::error(QStringLiteral("替换文档失败，请重试"));
      co_return;
    }
    _openImportedStudySet(existingDocument->filePathName, target);
    UserNotice::success(QStringLiteral("已替换文档：") + existingDocument->filePathName);
    co_return;
  }
  // Names in the rows are reserved alongside the folder's contents, so a document whose file is
  // missing from the disk still keeps its name. The list is fetched afresh, as it may have changed
  // since the conflict check.
  std::vector<StudyDocument> documents = co_await _documentRepos.getListAsync(target.id);
  QStringList reserved;
  for (const StudyDocument& document : documents) reserved << document.filePathName;
  const QString fileName =
      ExternalPdfFileNames::_resolveUniquePdfFileName(displayName, QDir(folder), reserved, nowMilliseconds());
  const QString file = QDir(folder).filePath(fileName);
  // Copied before the row is inserted, so the new row does not point at a file that is still to
  // come. If the insert reports failure, the copy is removed again.
  StudySetFileCopy::copyNew(prepared.file, file);
  if (!co_await _insertAndOpenDocumentAsync(ImportedDocumentRecord::pdf(target.id, fileName))) {
    tryDeleteFile(file);
    throw StateError(QStringLiteral("添加文档失败"));
  }
  _openImportedStudySet(fileName, target);
  _startCoverFromFirstPage(target, file);
  UserNotice::success(QStringLiteral("已添加到学习集：") + target.name);
}

QCoro::Task<bool> ExternalPdfOpenService::_insertAndOpenDocumentAsync(StudyDocument document) {
  const auto workspace = openWorkspace();
  // Only a workspace that has this very set open takes the insert itself, so that its own list
  // gains the document. For another set, or with no workspace, the row goes straight to the
  // repository.
  if (!workspace || workspace->currentStudySet().id != document.studysetId)
    co_return co_await _documentRepos.insertAsync(document);
  co_await workspace->addDocumentAsync(document);
  // The outcome of the add is judged by whether the document now appears in the workspace's list,
  // compared by set id and file name.
  co_return listsDocument(*workspace, document);
}

void ExternalPdfOpenService::_openImportedStudySet(const QString& filePathName, const StudySet& studySet) {
  tk::Navigator* navigator = AppNavigator::_navigatorFor();
  // Without a navigator nothing is opened, but the finished import stands.
  if (!navigator) return;
  PerformanceTrace::mark(QStringLiteral("studySet.open"));
  navigator->pushNamed(QStringLiteral("/study/detail"), StudySetDetailAccessArgs{studySet, true, filePathName});
}

void ExternalPdfOpenService::_startCoverFromFirstPage(const StudySet& studySet, const QString& pdfFile) {
  // Detached, so neither the opening of the page nor the success notice waits for the cover.
  tk::detach(_applyFirstPageCoverAsync(studySet.id, pdfFile), QStringLiteral("the cover from the first page"));
}

// Both strings are taken by value because the task outlives the call that started it; references
// would dangle after the first suspension.
QCoro::Task<> ExternalPdfOpenService::_applyFirstPageCoverAsync(QString studySetId, QString pdfFile) {
  const auto studies = _studies();
  if (!co_await PdfFirstPageCover::applyIfDefaultAsync(studies, studySetId, pdfFile)) co_return;
  const std::optional<StudySet> covered = co_await studies->findStudySetByIdAsync(studySetId);
  // Looked up after the awaits, since the user may have opened or left a set in the meantime. The
  // id check keeps the cover from landing on a different set.
  const auto workspace = openWorkspace();
  if (covered && workspace && workspace->currentStudySet().id == studySetId)
    workspace->setCurrentStudySetCoverPath(covered->coverPath);
}
