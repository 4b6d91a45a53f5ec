/*
 * Swaps a document's file by renames beside the target, with the database row as the last step.
 * The public entry counts the new file's pages and fits the page order, then hands over to the
 * swap. The swap copies the source, moves the old file aside, renames the copy into place and
 * awaits the row update. The locals workingCopy, backup and replaced record how far it got, and
 * the error path reads them to know what to undo.
 */
#include "services/import/external_pdf_file_replacement.h"

#include "folira/pdfium/pdf_document.h"
#include "toolkit/storage/stored_path.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <optional>
#include <stdexcept>

namespace {

// Throwing is how the steps below leave for the one catch block that undoes them, so it is meant
// for use inside that try.
void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// A new file beside the target, created exclusively under a short name, so
// that it can neither meet a planted file nor outgrow the file system's name
// limit, and so that renaming it onto the target stays on one file system.
QString copyBeside(const QString& target, const QString& source) {
  QFile input(source);
  if (!input.open(QIODevice::ReadOnly)) fail(QStringLiteral("无法读取新文件: ") + source);
  QTemporaryFile copy(QFileInfo(target).dir().filePath(QStringLiteral(".replace_XXXXXX")));
  if (!copy.open()) fail(QStringLiteral("无法创建替换文件: ") + copy.errorString());
  // Copies in pieces of 1 MiB, so a large PDF is never held in memory whole. An empty piece before
  // the end means that reading failed.
  while (!input.atEnd()) {
    const QByteArray chunk = input.read(1 << 20);
    if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) fail(QStringLiteral("复制新文件失败: ") + copy.errorString());
  }
  // Buffered bytes may still fail to reach the disk, so the copy counts as complete only after the
  // flush.
  if (!copy.flush()) fail(QStringLiteral("复制新文件失败: ") + copy.errorString());
  // Until here a throw lets QTemporaryFile delete the partial copy. From here on the file stays,
  // and the caller must rename or remove it.
  copy.setAutoRemove(false);
  return copy.fileName();
}

QString backupNameFor(const QString& target) {
  return QFileInfo(target).dir().filePath(
      QStringLiteral(".backup_%1").arg(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000));
}

void removeIfPresent(const QString& path) {
  if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace

QCoro::Task<bool> ExternalPdfFileReplacement::_replaceExistingPdfFileAsync(QString studySetFolder, QString filePathName,
                                                                           QString sourceFile, RowUpdate updateRow) {
  QString workingCopy;
  QString backup;
  bool replaced = false;
  std::optional<QString> target;
  try {
    target = tk::StoredPath::resolve(studySetFolder, filePathName);
    if (!target) fail(QStringLiteral("文档路径不在学习集目录内: ") + filePathName);
    workingCopy = copyBeside(*target, sourceFile);
    // QFile::rename does not overwrite, so an existing file has to leave the name before the copy
    // can take it. A missing old file is no error: there is then simply no backup.
    if (QFileInfo::exists(*target)) {
      const QString aside = backupNameFor(*target);
      if (!QFile::rename(*target, aside)) fail(QStringLiteral("无法移开原文件: ") + *target);
      // Set only after the rename succeeded, so a non-empty backup means that the old file really
      // was moved.
      backup = aside;
    }
    if (!QFile::rename(workingCopy, *target)) fail(QStringLiteral("无法放入新文件: ") + *target);
    replaced = true;
    // The row comes after the file, so a refused update can still be answered by putting the old
    // file back.
    if (!co_await updateRow()) fail(QStringLiteral("更新文档记录失败"));
    removeIfPresent(backup);
    co_return true;
  } catch (const std::exception& error) {
    // The new file has to go first, since renaming the backup onto an occupied name would fail.
    // When replaced is still false, whatever lies at the target is not ours to delete.
    if (replaced) QFile::remove(*target);
    if (!backup.isEmpty() && QFileInfo::exists(backup)) QFile::rename(backup, *target);
    qWarning().noquote() << QStringLiteral("替换已有 PDF 失败: ") + QString::fromStdString(error.what());
  }
  // After a completed swap the copy no longer exists under this name, so this removes it only when
  // an earlier step failed.
  removeIfPresent(workingCopy);
  removeIfPresent(backup);
  co_return false;
}

namespace {

// None when the file cannot be opened: the page order is then kept.
QCoro::Task<std::optional<int>> pageCountAsync(QString file) {
  std::shared_ptr<PdfDocument> document;
  try {
    document = co_await PdfDocument::openFile(file);
  } catch (...) {
    co_return std::nullopt;
  }
  const int count = int(document->pages().size());
  co_await document->dispose();
  co_return count;
}

// "pdf:12" gives 12. A key with another prefix, or with no number after it, gives none and is
// therefore not treated as a PDF page.
std::optional<int> pdfPageNumber(const QString& pageKey) {
  if (!pageKey.startsWith(QLatin1String("pdf:"))) return std::nullopt;
  bool isNumber = false;
  const int number = pageKey.mid(4).toInt(&isNumber);
  return isNumber ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

StudyDocument ExternalPdfFileReplacement::_fittedToPageCount(StudyDocument document, int pageCount) {
  if (!document.pageOrder) return document;
  QStringList kept;
  for (const QString& key : *document.pageOrder) {
    const std::optional<int> number = pdfPageNumber(key);
    // Page numbers count from 1. For a file of 3 pages "pdf:3" stays and "pdf:5" goes, while keys
    // that name no PDF page stay in their places.
    if (!number || (*number >= 1 && *number <= pageCount)) kept << key;
  }
  document.pageOrder = kept.isEmpty() ? std::nullopt : std::optional<QStringList>(kept);
  return document;
}

QCoro::Task<bool> ExternalPdfFileReplacement::replaceDocumentFileAsync(QString studySetFolder, StudyDocument document,
                                                                      QString sourceFile, RowWrite writeRow) {
  const std::optional<int> pageCount = co_await pageCountAsync(sourceFile);
  const StudyDocument row = pageCount ? _fittedToPageCount(document, *pageCount) : document;
  // The row is captured by value and written only once the new file is in place. Fitting changes
  // just the page order, so the file name is the same in both.
  co_return co_await _replaceExistingPdfFileAsync(studySetFolder, document.filePathName, sourceFile,
                                                  [row, writeRow] { return writeRow(row); });
}
