#pragma once

// Files that bear a PDF's name without opening as one, as a user may pick
// or drop them: written into a folder under names of their own.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <vector>

namespace tk::test {

struct FileNamedPdf {
  const char* kind;
  QString path;
};

inline QString writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// A one-page PDF with a filled box, as a user's own document.
inline QString writePlainPdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QSizeF(400, 600), QPageSize::Point));
  writer.setPageMargins(QMarginsF());
  writer.setResolution(72);
  QPainter painter(&writer);
  painter.fillRect(QRectF(20, 20, 200, 80), QColor(40, 90, 200));
  return path;
}

inline std::vector<FileNamedPdf> writeFilesNamedPdf(const QString& folder) {
  const QString plain = writePlainPdf(folder + "/whole.pdf.source");
  QFile whole(plain);
  const QByteArray pdf = whole.open(QIODevice::ReadOnly) ? whole.readAll() : QByteArray();
  QByteArray png;
  QBuffer pngBuffer(&png);
  pngBuffer.open(QIODevice::WriteOnly);
  QImage(8, 8, QImage::Format_RGB32).save(&pngBuffer, "PNG");
  return {
      {"zero bytes", writeFileBytes(folder + "/空.pdf", {})},
      {"a PDF cut short", writeFileBytes(folder + "/半份.pdf", pdf.left(pdf.size() / 2))},
      {"a PNG picture", writeFileBytes(folder + "/图片.pdf", png)},
      {"plain text", writeFileBytes(folder + "/笔记.pdf", QByteArrayLiteral("第一章 讲义要点\n"))},
      {"an HTML page", writeFileBytes(folder + "/网页.pdf",
                                      QByteArrayLiteral("<!DOCTYPE html><html><body><p>404 Not Found</p></body></html>"))},
  };
}

}  // namespace tk::test
