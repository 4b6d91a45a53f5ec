/*
 * Lets the user choose one existing file and checks the choice before handing it on. Both pick
 * methods pass their own set of rules to one shared coroutine, which awaits the chooser and then
 * judges its answer. The chooser comes in through the constructor, and the shared instance passes
 * the real file dialog.
 */
#include "services/import/device_pdf_picker_service.h"

#include "services/import/supported_import_file.h"
#include "utils/file_dialog_choice.h"
#include "base/user_notice.h"

#include <QFileInfo>

namespace {

// The title "PDF" with the extension "pdf" gives "PDF (*.pdf *.PDF)".
QString nameFilter(const QString& title, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions)
    patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
  return QStringLiteral("%1 (%2)").arg(title, patterns.join(QLatin1Char(' ')));
}

// The filter is taken by value, so it lives in the coroutine while the lambda refers to it.
QCoro::Task<QStringList> chooseWithFileDialog(QString filter) {
  const std::optional<QString> chosen = co_await chooseFileAsync(QString(), [&filter](QFileDialog& dialog) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
  });
  co_return chosen ? QStringList{*chosen} : QStringList();
}

}  // namespace

DevicePdfPickerService& DevicePdfPickerService::instance() {
  static DevicePdfPickerService service(&chooseWithFileDialog);
  return service;
}

QString DevicePdfPickerService::documentNameFilter() {
  return nameFilter(QStringLiteral("文档"), {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                                             QStringLiteral("ppt"), QStringLiteral("pptx")});
}

QString DevicePdfPickerService::pdfNameFilter() { return nameFilter(QStringLiteral("PDF"), {QStringLiteral("pdf")}); }

DevicePdfPickerService::DevicePdfPickerService(Chooser chooser) : _chooser(std::move(chooser)) {}

QCoro::Task<std::optional<DevicePdfPickResult>> DevicePdfPickerService::pickDocumentAsync() {
  return _pickAsync({documentNameFilter(), QStringLiteral("无法读取文件路径"),
                     QStringLiteral("仅支持 PDF、DOC、DOCX、PPT、PPTX"), true});
}

QCoro::Task<std::optional<DevicePdfPickResult>> DevicePdfPickerService::pickPdfAsync() {
  return _pickAsync({pdfNameFilter(), QStringLiteral("无法读取 PDF 文件路径"), QStringLiteral("PDF 文件不存在"), false});
}

// The service outlives every dialog: it is the process's one instance, and
// tests keep theirs until their picks have ended.
QCoro::Task<std::optional<DevicePdfPickResult>> DevicePdfPickerService::_pickAsync(Rules rules) {
  if (_isPicking) co_return std::nullopt;
  // Set before the first suspension, so a second pick started while the chooser is pending returns
  // at the check above.
  _isPicking = true;
  // Clears the flag on every way out, also when the chooser throws; otherwise no later pick could
  // start.
  struct ClearPicking {
    bool& flag;
    ~ClearPicking() { flag = false; }
  } clearPicking{_isPicking};
  const QStringList picked = co_await _chooser(rules.nameFilter);
  co_return _accepted(picked, rules);
}

// An empty list means a cancelled dialog and stays silent, while a blank path or an unusable file
// shows a notice.
std::optional<DevicePdfPickResult> DevicePdfPickerService::_accepted(const QStringList& picked,
                                                                     const Rules& rules) const {
  if (picked.isEmpty()) return std::nullopt;
  const QString path = picked.front().trimmed();
  if (path.isEmpty()) {
    UserNotice::error(rules.emptyPathError);
    return std::nullopt;
  }
  const QString name = QFileInfo(path).fileName();
  // isFile() is false for a missing path and for a folder alike. The extension counts only where
  // the rules ask for it, which pickPdfAsync does not.
  if (!QFileInfo(path).isFile() || (rules.typeChecked && !SupportedImportFile::isSupported(name))) {
    UserNotice::error(rules.unusableError);
    return std::nullopt;
  }
  return DevicePdfPickResult{path, name};
}
