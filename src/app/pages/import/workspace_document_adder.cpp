/*
 * Adds documents to one study set, from a menu or from files dropped on its page. Picked and
 * dropped files meet in _prepareAndAddSourceDocumentAsync, which settles name conflicts and then
 * opens, replaces or copies in; blank PDFs and canvases look for a free name instead. New rows go
 * through _addThroughCommandAsync, which deletes the file already written when the row cannot be
 * added. The flows suspend often while the page may close, so their entry points hold
 * shared_from_this, and the adder must be owned by a shared_ptr, as attach makes it.
 */
#include "pages/import/workspace_document_adder.h"

#include "controllers/document_controller.h"
#include "controllers/study_controller.h"
#include "folira/pdfium/pdf_blank_document.h"
#include "pages/command/command_manager.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_popover_row.h"
#include "pages/import/document_conflict_dialog.h"
#include "services/import/device_pdf_picker_service.h"
#include "services/import/document_file_import_service.h"
#include "services/import/document_import_failure.h"
#include "services/import/existing_target_conflict_resolution.h"
#include "services/import/external_pdf_file_replacement.h"
#include "services/import/imported_document_record.h"
#include "services/import/pdf_first_page_cover.h"
#include "services/import/study_set_file_copy.h"
#include "services/import/windows_pdf_drop_listener.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The keys with which the add menu answers. _showAddDocumentDialog compares the first two and
// takes any other answer as a canvas.
const QString kPdf = QStringLiteral("pdf");
const QString kDraft = QStringLiteral("draft");
const QString kInfiniteCanvas = QStringLiteral("infinite_canvas");
const QString kAddFailed = QStringLiteral("添加文档失败");
constexpr double kBlankPageWidth = 595;
constexpr double kBlankPageHeight = 842;

// A name is taken if a document row uses it or if the folder holds an entry of that name, so
// neither a row without its file nor a file without a row is run over. Case is ignored, as Windows
// file names do: "A.pdf" blocks "a.pdf".
bool isTaken(const QString& fileName, const std::vector<StudyDocument>& documents, const QDir& folder) {
  const bool listed = std::any_of(documents.begin(), documents.end(), [&](const StudyDocument& document) {
    return document.filePathName.compare(fileName, Qt::CaseInsensitive) == 0;
  });
  return listed || folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System).contains(fileName,
                                                                                            Qt::CaseInsensitive);
}

bool hasAlias(const QString& alias, const std::vector<StudyDocument>& documents) {
  return std::any_of(documents.begin(), documents.end(),
                     [&](const StudyDocument& document) { return document.aliasName == alias; });
}

// Null when no T is registered, so callers test the result before using it.
template <typename T>
std::shared_ptr<T> registered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

void tryDeleteFile(const QString& file) {
  if (QFileInfo::exists(file)) QFile::remove(file);
}

QCoro::Task<std::optional<DocumentConflictAction>> askConflictAsync(QPointer<QWidget> page, QString wantedName) {
  // The page may be gone by the time the question comes up; that counts as no answer.
  tk::OverlayHost* host = page ? tk::OverlayHost::of(page) : nullptr;
  if (!host) co_return std::nullopt;
  co_return co_await DocumentConflictDialog::showAsync(*host, wantedName);
}

// The drop listener outlives no adder: once the adder is gone drops go.
QCoro::Task<> handleDropAsync(std::weak_ptr<WorkspaceDocumentAdder> weak, QStringList files) {
  // The locked pointer lives in this coroutine's frame and so keeps the adder alive until the
  // whole drop is handled.
  if (const auto adder = weak.lock()) co_await adder->_handleDroppedPdfFilesAsync(files);
}

}  // namespace

WorkspaceDocumentAdder::WorkspaceDocumentAdder(StudySet studySet, QWidget& page, Notice notice)
    : _studySet(std::move(studySet)), _page(&page), _notice(std::move(notice)) {}

std::shared_ptr<WorkspaceDocumentAdder> WorkspaceDocumentAdder::attach(StudySet studySet, QWidget& page,
                                                                       Notice notice) {
  auto adder = std::make_shared<WorkspaceDocumentAdder>(std::move(studySet), page, std::move(notice));
  // The listener holds a weak pointer, so it does not prolong the adder's life. The caller has to
  // keep the returned pointer, or later drops do nothing.
  new WindowsPdfDropListener(
      [weak = std::weak_ptr<WorkspaceDocumentAdder>(adder)](QStringList files) { return handleDropAsync(weak, files); },
      &page);
  return adder;
}

std::shared_ptr<DocumentController> WorkspaceDocumentAdder::_documentController() {
  return registered<DocumentController>();
}

QString WorkspaceDocumentAdder::_blankPdfFileName(const std::vector<StudyDocument>& documents, const QDir& folder) {
  // Takes the lowest free number, gaps included: with 空白pdf1.pdf and 空白pdf3.pdf taken the result
  // is 空白pdf2.pdf.
  for (int number = 1;; ++number) {
    const QString name = QStringLiteral("空白pdf%1.pdf").arg(number);
    if (!isTaken(name, documents, folder)) return name;
  }
}

QString WorkspaceDocumentAdder::_canvasAliasName(const std::vector<StudyDocument>& documents, const QDir& folder) {
  // Alias and file name must both be free, as a document's alias can differ from its file name.
  // With the alias zeri1 in use and a zeri2.canvas in the folder the result is zeri3.
  for (int number = 1;; ++number) {
    const QString alias = QStringLiteral("zeri%1").arg(number);
    if (!hasAlias(alias, documents) && !isTaken(alias + QStringLiteral(".canvas"), documents, folder)) return alias;
  }
}

QCoro::Task<> WorkspaceDocumentAdder::_showAddDocumentDialog() {
  // Keeps the adder alive while the menu is open, even if its owner lets go of it.
  const auto self = shared_from_this();
  // Checked before the menu opens, so that no choice is offered that cannot be carried out. The
  // chosen flow looks the controller up again, since it may be gone by then.
  if (!_documentController()) {
    _notice(unavailableNotice);
    co_return;
  }
  const std::optional<QString> kind = co_await _showAddDocumentTypeSelectDialog();
  if (!kind) co_return;
  if (*kind == kPdf)
    co_await _pickAndAddDocumentAsync();
  else if (*kind == kDraft)
    co_await _addBlankPdfAsync();
  else
    co_await _addInfiniteCanvasAsync();
}

QCoro::Task<std::optional<QString>> WorkspaceDocumentAdder::_showAddDocumentTypeSelectDialog() {
  auto* dialog = new HomeDialog(QStringLiteral("添加"), true, 360);
  const std::pair<QString, std::pair<char32_t, QString>> entries[] = {
      {kPdf, {HomeIcon::pictureAsPdf, QStringLiteral("添加文档")}},
      {kDraft, {HomeIcon::add, QStringLiteral("添加空白pdf")}},
      {kInfiniteCanvas, {HomeIcon::add, QStringLiteral("添加zeri")}},
  };
  for (const auto& entry : entries) {
    HomePopoverRow::Look look;
    look.glyph = entry.second.first;
    look.height = 48;
    // The row closes the dialog with its own copy of the key, which showAsync then returns as the
    // chosen kind.
    dialog->body()->addWidget(
        new HomePopoverRow(entry.second.second, look, [dialog, key = entry.first] { dialog->close(key); }));
  }
  HomePopoverRow::Look cancel;
  cancel.accent = dialog->palette().color(QPalette::PlaceholderText);
  cancel.height = 48;
  dialog->body()->addWidget(
      new HomePopoverRow(QStringLiteral("取消"), cancel, [dialog] { dialog->close(std::nullopt); }));
  co_return co_await dialog->showAsync();
}

QCoro::Task<> WorkspaceDocumentAdder::_pickAndAddDocumentAsync() {
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    const auto picked = co_await DevicePdfPickerService::instance().pickDocumentAsync();
    // Picking nothing is no failure and ends without a notice.
    if (!picked) co_return;
    co_await _prepareAndAddSourceDocumentAsync(picked->file, picked->displayName);
  } catch (...) {
    failure = std::current_exception();
  }
  // A recognised failure has already shown its own notice; any other gets the general text with
  // its description.
  if (failure && !_showIfKnownFailure(failure)) _notice(kAddFailed + QStringLiteral("：") + tk::ErrorRouter::describe(failure));
}

QCoro::Task<> WorkspaceDocumentAdder::_addBlankPdfAsync() {
  const auto self = shared_from_this();
  const auto documents = _documentController();
  if (!documents) co_return _notice(unavailableNotice);
  const QString folder = co_await _studySet.directoryAsync();
  // The name is chosen after the wait for the folder, from the documents listed at that moment.
  const QString fileName = _blankPdfFileName(documents->documents(), QDir(folder));
  const QString file = QDir(folder).filePath(fileName);
  try {
    // Written before the row is added, so the new document has its file when it is opened.
    co_await PdfBlankDocument(kBlankPageWidth, kBlankPageHeight).save(file);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("写入空白 PDF 失败: ") + QString::fromUtf8(error.what());
    co_return _notice(kAddFailed);
  }
  // Passing the file along has it deleted again if the row is not added.
  if (!co_await _addThroughCommandAsync(ImportedDocumentRecord::pdf(_studySet.id, fileName), file))
    _notice(kAddFailed);
}

QCoro::Task<> WorkspaceDocumentAdder::_addInfiniteCanvasAsync() {
  const auto self = shared_from_this();
  const auto documents = _documentController();
  if (!documents) co_return _notice(unavailableNotice);
  const QString folder = co_await _studySet.directoryAsync();
  const QString alias = _canvasAliasName(documents->documents(), QDir(folder));
  // No file has been written for the canvas here, so there is none to delete on failure.
  if (!co_await _addThroughCommandAsync(ImportedDocumentRecord::canvas(_studySet.id, alias), std::nullopt))
    _notice(kAddFailed);
}

QCoro::Task<> WorkspaceDocumentAdder::_prepareAndAddSourceDocumentAsync(QString file, std::optional<QString> sourceName) {
  const auto self = shared_from_this();
  const auto documents = _documentController();
  if (!documents || !_page) co_return;
  const QString folder = co_await _studySet.directoryAsync();
  const QPointer<QWidget> page = _page;
  // Dropped files come without a source name and use their own, so a path ending in /a.pdf asks
  // for "a.pdf". The callback holds the guarded page pointer, because the page can close before
  // the question is asked.
  const auto resolution = co_await ExistingTargetConflictResolution::resolveAsync(
      documents->documents(), folder, sourceName.value_or(QFileInfo(file).fileName()),
      [page](QString wantedName) { return askConflictAsync(page, wantedName); },
      QDateTime::currentMSecsSinceEpoch());
  // An empty resolution ends the import silently. Otherwise an existing document is opened or,
  // with replace set, gets the new content, and without one the file is added under
  // resolution->fileName.
  if (!resolution) co_return;
  if (resolution->existingDocument && !resolution->replace) {
    co_await documents->openDocumentAsync(*resolution->existingDocument);
    co_return;
  }
  const auto prepared = co_await DocumentFileImportService::instance().prepareAsync(file, resolution->fileName);
  if (!prepared) co_return;
  // The failure is held back until the converted file is removed, then thrown on to the picking or
  // dropping flow, which reports it.
  std::exception_ptr failure;
  try {
    if (resolution->existingDocument)
      co_await _replaceExistingPdfDocumentAsync(*prepared, *resolution->existingDocument);
    else
      co_await _addPreparedPdfDocumentAsync(*prepared);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a converted result is deleted. Without a conversion the path may be the user's own file.
  if (prepared->isConverted) tryDeleteFile(prepared->file);
  if (failure) std::rethrow_exception(failure);
}

// Holds no reference to the adder itself: the caller awaiting it does. The same goes for the
// replacement and for _addThroughCommandAsync.
QCoro::Task<> WorkspaceDocumentAdder::_addPreparedPdfDocumentAsync(ImportedPdfFile prepared) {
  const QString folder = co_await _studySet.directoryAsync();
  const QString file = QDir(folder).filePath(prepared.displayName);
  // The copy comes first, so that the document is not listed before its file is in the folder.
  StudySetFileCopy::copyNew(prepared.file, file);
  if (!co_await _addThroughCommandAsync(ImportedDocumentRecord::pdf(_studySet.id, prepared.displayName), file))
    co_return _notice(kAddFailed);
  _startCoverFromFirstPage(file);
}

QCoro::Task<> WorkspaceDocumentAdder::_replaceExistingPdfDocumentAsync(ImportedPdfFile prepared,
                                                                      StudyDocument document) {
  const QString folder = co_await _studySet.directoryAsync();
  // The row update is handed in as a callback, so one result covers both the file and its row.
  // Capturing this is sound only while the awaiting caller keeps the adder alive.
  const bool replaced = co_await ExternalPdfFileReplacement::replaceDocumentFileAsync(
      folder, document, prepared.file, [this](StudyDocument row) { return _documentRepos.updateAsync(row); });
  if (!replaced) co_return _notice(QStringLiteral("替换文档失败，请重试"));
  // Without a controller there is nothing to refresh, but the replacement has still taken place
  // and is announced.
  if (const auto documents = _documentController()) {
    // The viewers read the new file and the rows with its page order.
    co_await documents->reloadPageMetadataAsync();
    // Comes after the reload and before the opening, so that whatever reads the document anew
    // finds the new page rows loaded.
    documents->invalidateDocument(document.filePathName);
    co_await documents->openDocumentAsync(document);
  }
  _notice(QStringLiteral("已替换文档：") + document.filePathName);
}

QCoro::Task<bool> WorkspaceDocumentAdder::_addThroughCommandAsync(StudyDocument document,
                                                                 std::optional<QString> writtenFile) {
  const auto commands = registered<CommandManager>();
  // A missing command manager counts as a failed add, with the same cleanup as a refused one.
  const bool added = commands && co_await commands->commandAddDocumentAsync(document);
  // A file left behind without a row would also keep its name taken in isTaken.
  if (!added && writtenFile) tryDeleteFile(*writtenFile);
  co_return added;
}

void WorkspaceDocumentAdder::_startCoverFromFirstPage(const QString& pdfFile) const {
  const auto studies = registered<StudyController>();
  if (!studies) return;
  // Detached, so that adding does not wait for the cover and a failure there does not make the add
  // fail.
  tk::detach(PdfFirstPageCover::applyIfDefaultAsync(studies, _studySet.id, pdfFile),
             QStringLiteral("the cover from the first page"));
}

bool WorkspaceDocumentAdder::_showIfKnownFailure(std::exception_ptr failure) const {
  // Returns true once a notice has been shown, and the callers then add none of their own.
  return DocumentImportFailure::showIfKnown(failure, {_notice, _notice});
}

QCoro::Task<> WorkspaceDocumentAdder::_handleDroppedPdfFilesAsync(QStringList files) {
  const auto self = shared_from_this();
  // A drop that arrives while another is being handled is ignored, not queued, so two runs never
  // choose names or ask about conflicts side by side.
  if (!_page || _isHandlingDroppedPdfs) co_return;
  if (!_documentController()) co_return _notice(unavailableNotice);
  _isHandlingDroppedPdfs = true;
  // Clears the flag on every way out, exceptions included; left set, it would block all later
  // drops. Declared after self, it is destroyed first, while the adder the flag belongs to still
  // exists.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clearFlag{_isHandlingDroppedPdfs};
  for (const QString& file : files) {
    // The page can close while the previous file is being imported; the remaining files are then
    // dropped.
    if (!_page) co_return;
    std::exception_ptr failure;
    try {
      co_await _prepareAndAddSourceDocumentAsync(file);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    // A sign-in or size problem holds for the rest of the drop as well.
    if (_showIfKnownFailure(failure)) co_return;
    // Any other failure concerns this file alone, so the loop goes on: if the second of three
    // files fails, it gets its notice and the third is still tried.
    const QString text = tk::ErrorRouter::describe(failure);
    qWarning().noquote() << QStringLiteral("导入外部 PDF 失败: ") + text;
    _notice(QStringLiteral("导入外部文件失败：") + text);
  }
}
