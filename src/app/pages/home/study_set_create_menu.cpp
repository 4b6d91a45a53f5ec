/*
 * Offers the ways to add a study set and carries out the one chosen. A bottom sheet answers with a
 * key, showAsync() waits for the sheet to go and then branches to the create dialog, the file
 * import or the package import. The package import runs in a fixed order: find the importer's
 * maker, pick and check a file, then import under a progress dialog, with a conflict dialog at the
 * importer's call. Leaving at any step simply ends the coroutine.
 */
#include "pages/home/study_set_create_menu.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDebug>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "controllers/study_controller.h"
#include "base/registered_controller.h"
#include "pages/home/create_study_set_dialog.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_file_picker.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_popover_row.h"
#include "pages/home/home_toast.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/import/external_pdf_open_service.h"
#include "services/study_set_package_importer.h"
#include "toolkit/archive/zip_reader.h"
#include "toolkit/async/detach.h"
#include "widgets/messager.h"

namespace {

// These keys link the entries of a dialog to the comparisons made on its answer, so an entry added
// in one place needs its branch in the other.
const QString kCreate = QStringLiteral("create");
const QString kImportPdf = QStringLiteral("importPdf");
const QString kImportStudySet = QStringLiteral("importStudySet");
const QString kConflictCancelKey = QStringLiteral("cancelImport");
const QString kConflictCopyKey = QStringLiteral("importAsCopy");
const QString kConflictOverwriteKey = QStringLiteral("overwrite");

QCoro::Task<HomeChoice::Answer> showSheetAsync() {
  auto* sheet = new HomeDialog(QStringLiteral("新建"), true, 520);
  sheet->placeAtBottom();
  const std::pair<QString, std::pair<char32_t, QString>> entries[] = {
      {kCreate, {HomeIcon::add, QStringLiteral("添加学习集")}},
      {kImportPdf, {HomeIcon::pictureAsPdf, QStringLiteral("导入文件")}},
      {kImportStudySet, {HomeIcon::fileUpload, QStringLiteral("导入学习集")}},
  };
  for (const auto& entry : entries) {
    HomePopoverRow::Look row;
    row.glyph = entry.second.first;
    row.height = 52;
    // Each row closes the sheet with its own key, and that key becomes the answer awaited below.
    // The key is copied into the lambda because the entries array belongs to this function.
    sheet->body()->addWidget(
        new HomePopoverRow(entry.second.second, row, [sheet, key = entry.first] { sheet->close(key); }));
  }
  co_return co_await sheet->showAsync();
}

// Lets the sheet's closing finish before the next dialog opens.
QCoro::Task<void> waitForSheetDismissedAsync() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(300);
  co_await qCoro(&timer, &QTimer::timeout);
}

// A package is a zip archive with "manifest.json" at its root. Only the
// archive's directory is read, on a worker thread.
QCoro::Task<bool> isVorazoFileAsync(QString path) {
  const auto unreadable = std::make_shared<QString>();
  const bool isPackage = co_await QtConcurrent::run([path, unreadable] {
    try {
      return tk::ZipReader::hasEntry(path, QStringLiteral("manifest.json"));
    } catch (const std::exception& error) {
      *unreadable = QString::fromUtf8(error.what());
      return false;
    }
  });
  if (!unreadable->isEmpty()) throw tk::ZipError(unreadable->toStdString());
  co_return isPackage;
}

}  // namespace

QCoro::Task<void> StudySetCreateMenu::showAsync(std::shared_ptr<StudyController> controller,
                                                QString packagePassphrase) {
  const auto choice = co_await showSheetAsync();
  if (!choice) co_return;
  co_await waitForSheetDismissedAsync();
  if (*choice == kCreate) {
    auto* dialog = new CreateStudySetDialog(controller);
    // The create dialog is detached, so this coroutine ends without waiting for it, whereas the
    // two import branches are awaited to their end.
    tk::detach(dialog->showAsync(), QStringLiteral("the create dialog"));
  } else if (*choice == kImportPdf) {
    co_await ExternalPdfOpenService::instance().pickAndImportPdfAsNewStudySetAsync();
  } else if (*choice == kImportStudySet) {
    co_await _importStudySetPackageAsync(std::move(packagePassphrase));
  }
}

// Answers none in three cases: nothing was picked, the file is no package, or checking it failed.
// The last two have already been reported to the user, so the caller just stops.
QCoro::Task<std::optional<QString>> StudySetCreateMenu::_pickVorazoFileAsync() {
  const auto file = co_await HomeFilePicker::current()->pickOneFileAsync(QStringLiteral("选择岚屿学册学习集"),
                                                                         QStringLiteral("岚屿学册学习集 (*.qv *.QV)"));
  if (!file) co_return std::nullopt;
  try {
    // Thrown only to reach the handler below, so that an empty path is reported in the same way as
    // an unreadable file.
    if (file->isEmpty()) throw std::runtime_error("系统未返回可读取的学习集文件路径");
    if (co_await isVorazoFileAsync(*file)) co_return file;
    HomeToast::show(HomeIcon::errorOutline, QStringLiteral("不支持的文件"));
  } catch (const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    qDebug().noquote() << QStringLiteral("选择文件失败: ") + reason;
    Messager::error(QStringLiteral("选择文件失败：") + reason);
  }
  co_return std::nullopt;
}

StudySetProgressDialog::Handle StudySetCreateMenu::_showImportProgressDialog() {
  return StudySetProgressDialog::show(QStringLiteral("正在导入学习集"));
}

QCoro::Task<std::optional<ImportConflictResolution>> StudySetCreateMenu::_showImportConflictResolutionDialogAsync(
    QString projectName) {
  using Look = StudySetDialogs::Choice::Look;
  const auto key = co_await StudySetDialogs::chooseAsync(
      QStringLiteral("项目 \"%1\" 已存在").arg(projectName), QStringLiteral("请选择导入方式"),
      {{kConflictCancelKey, QStringLiteral("取消")},
       {kConflictCopyKey, QStringLiteral("另存为副本"), Look::outline},
       {kConflictOverwriteKey, QStringLiteral("覆盖现有"), Look::danger}},
      true);
  // A dialog closed without a choice gives none, kept apart from the cancel button, which gives
  // ImportConflictResolution::cancel.
  if (!key) co_return std::nullopt;
  if (*key == kConflictCopyKey) co_return ImportConflictResolution::importAsCopy;
  if (*key == kConflictOverwriteKey) co_return ImportConflictResolution::overwrite;
  co_return ImportConflictResolution::cancel;
}

QCoro::Task<void> StudySetCreateMenu::_importStudySetPackageAsync(QString packagePassphrase) {
  // Looked up before the file picker opens, so the user is not asked for a file that could not be
  // imported.
  const auto maker = registeredController<StudySetPackageImporter::Maker>();
  if (!maker) {
    Messager::warn(QStringLiteral("导入学习集暂不可用"));
    co_return;
  }
  const auto file = co_await _pickVorazoFileAsync();
  if (!file) co_return;
  const auto importer = maker->make(packagePassphrase);
  const auto progress = _showImportProgressDialog();
  // The importer and the progress handle are locals of this coroutine, so both outlive the awaited
  // import that uses them. The success message appears only when the result is true.
  const bool imported = co_await progress.closingAfterAsync(importer->importProject(
      *file, {.confirm = _showImportConflictResolutionDialogAsync, .onProgress = progress.progressCallback()}));
  if (imported) HomeToast::show(HomeIcon::checkCircle, QStringLiteral("导入成功"));
}
