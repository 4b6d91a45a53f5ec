/*
 * Assembles a four-object PDF in memory and writes it on a worker thread. While the objects are
 * appended their byte offsets are recorded, since the cross-reference table at the end needs them.
 * The write's outcome travels back as a string, which the awaiting coroutine turns into an
 * exception.
 */
#include "folira/pdfium/pdf_blank_document.h"

#include <QCoroFuture>
#include <QSaveFile>
#include <QtConcurrent>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

QByteArray wholeNumber(double value) { return QByteArray::number(qint64(std::trunc(value))); }

// Answers the file system's error, empty on success; the error is raised on
// the UI loop so that callers see it as it is.
QString writeFile(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file that replaces the target only on commit; returning
  // earlier discards it.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return {};
  return file.errorString();
}

}  // namespace

PdfBlankDocument::PdfBlankDocument(double width, double height) : _width(width), _height(height) {}

QByteArray PdfBlankDocument::build() const {
  const std::vector<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + wholeNumber(_width) + " " +
          wholeNumber(_height) + "] /Contents 4 0 R >>",
      "<< /Length 0 >>\nstream\nendstream",
  };
  QByteArray file = "%PDF-1.4\n";
  std::vector<qsizetype> offsets;
  for (size_t index = 0; index < objects.size(); ++index) {
    // Taken before the object is appended: the first one starts at 9, right after the header line.
    offsets.push_back(file.size());
    file += QByteArray::number(qsizetype(index) + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const qsizetype xref = file.size();
  file += "xref\n0 5\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, so offset 9 is padded to 0000000009.
  for (const qsizetype offset : offsets)
    file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  file += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return file;
}

QCoro::Task<> PdfBlankDocument::save(QString path) const {
  // Built before the worker starts, which then holds its own path and bytes and never touches this
  // object.
  QFuture<QString> writing = QtConcurrent::run(writeFile, path, build());
  const QString error = co_await writing;
  if (!error.isEmpty())
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + error.toStdString());
}
