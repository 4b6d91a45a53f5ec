/*
 * Opens a file and ties its lifetime to the form that will send it.
 */
#include "api/http/multipart_file_part.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>

#include <memory>

bool appendFilePart(QHttpMultiPart& form, const QString& name, const QString& path, const QString& mimeType) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) return false;
  QString fileName = QFileInfo(path).fileName();
  // A quote would end the quoted name early; a"b.pdf is sent as a_b.pdf.
  fileName.replace(u'"', u'_');
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
  part.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
  part.setBodyDevice(file.get());
  // QHttpPart does not own its body device, which must live until the upload ends.
  file.release()->setParent(&form);
  form.append(part);
  return true;
}
