/*
 * Proves that a PDF opens and has at least one page by opening it, looking at its page list and
 * closing it again, and words the refusals it makes itself as a StateError for the user.
 */
#include "services/import/pdf_import_check.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_exception.h"
#include "base/state_error.h"

#include <QFileInfo>

namespace {

QString missingText(const QString& fileName) { return QStringLiteral("找不到文件“%1”").arg(fileName); }

QString notPdfText(const QString& fileName) { return QStringLiteral("“%1”不是有效的 PDF 文件").arg(fileName); }

QString passwordText(const QString& fileName) {
  return QStringLiteral("“%1”受密码保护，请先移除密码再导入").arg(fileName);
}

}  // namespace

QCoro::Task<> PdfImportCheck::ensureOpensAsync(QString file) {
  const QString name = QFileInfo(file).fileName();
  // isFile is false for a folder as well as for a missing path, so both get this message.
  if (!QFileInfo(file).isFile()) throw StateError(missingText(name));
  std::shared_ptr<PdfDocument> document;
  try {
    document = co_await PdfDocument::openFile(file);
  } catch (const PdfPasswordException&) {
    throw StateError(passwordText(name));
  } catch (const PdfException&) {
    throw StateError(notPdfText(name));
  }
  const bool hasPages = !document->pages().empty();
  // Closed before the page check can throw, so a refused document is not left open.
  co_await document->dispose();
  if (!hasPages) throw StateError(notPdfText(name));
}
