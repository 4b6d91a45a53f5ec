#include "pages/home/study_set_create_menu.h"

#include <QBoxLayout>
#include <QCoroSignal>
#include <QFile>
#include <QTimer>

#include "controllers/study_controller.h"
#include "pages/home/create_study_set_dialog.h"
#include "pages/home/home_dialog.h"
#include "pages/home/home_file_picker.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_popover_row.h"
#include "pages/home/home_toast.h"
#include "services/import/external_pdf_open_service.h"
#include "services/study_set_package_importer.h"
#include "toolkit/archive/zip_reader.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

namespace {

const QString kCreate = QStringLiteral("create");
const QString kImportPdf = QStringLiteral("importPdf");
const QString kImportStudySet = QStringLiteral("importStudySet");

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

// A package is a zip archive with "manifest.json" at its root.
bool isVorazoFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw tk::ZipError(file.errorString().toStdString());
  return tk::ZipReader::readFirstEntry(file.readAll(), [](const QString& name) {
           return name == QStringLiteral("manifest.json");
         }).has_value();
}

}  // namespace

QCoro::Task<void> StudySetCreateMenu::showAsync(std::shared_ptr<StudyController> controller) {
  const auto choice = co_await showSheetAsync();
  if (!choice) co_return;
  co_await waitForSheetDismissedAsync();
  if (*choice == kCreate) {
    auto* dialog = new CreateStudySetDialog(controller);
    tk::detach(dialog->showAsync(), QStringLiteral("the create dialog"));
  } else if (*choice == kImportPdf) {
    co_await ExternalPdfOpenService::instance().pickAndImportPdfAsNewStudySetAsync();
  } else if (*choice == kImportStudySet) {
    co_await _importStudySetPackageAsync();
  }
}

QCoro::Task<void> StudySetCreateMenu::_importStudySetPackageAsync() {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<StudySetPackageImporter>()) {
    HomeToast::warning(QStringLiteral("导入学习集暂不可用"));
    co_return;
  }
  const auto file = co_await pickOneFileAsync(QStringLiteral("选择岚屿学册学习集"), QStringLiteral("*.qv"));
  if (!file) co_return;
  try {
    if (!isVorazoFile(*file)) {
      HomeToast::show(HomeIcon::errorOutline, QStringLiteral("不支持的文件"));
      co_return;
    }
  } catch (const std::exception& error) {
    HomeToast::error(QStringLiteral("选择文件失败：") + QString::fromUtf8(error.what()));
    co_return;
  }
  const auto importer = container.find<StudySetPackageImporter>();
  if (co_await importer->importProject(*file, {})) {
    HomeToast::show(HomeIcon::checkCircle, QStringLiteral("导入成功"));
  }
}
