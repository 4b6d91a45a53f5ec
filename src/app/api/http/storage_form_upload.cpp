/*
 * Builds a multipart form from the text fields and the file, posts it, and waits for the reply to
 * finish. The request is made bare, with no Authorization header added, on a network manager that
 * lives only for this call. Failures to read the file surface before anything is sent; the rest
 * are raised from the finished reply.
 */
#include "api/http/storage_form_upload.h"

#include "api/http/multipart_file_part.h"
#include "api/http/transport_error.h"
#include "utils/file_system_error.h"

#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

QHttpPart textPart(const char* name, const QString& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
  part.setBody(value.toUtf8());
  return part;
}

}  // namespace

QCoro::Task<> StorageFormUpload::postAsync(QUrl url, Fields fields, QString filePath, QString mimeType,
                                           SendProgress onSendProgress) {
  auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  for (const auto& [name, value] : fields) form->append(textPart(name, value));
  if (!appendFilePart(*form, QStringLiteral("file"), filePath, mimeType)) {
    throw FileSystemError(QStringLiteral("待上传文件无法读取"), filePath);
  }
  // Ownership passes from the unique_ptr to the reply below, because Qt reads the form until the
  // upload is over.
  QHttpMultiPart* multipart = form.release();

  QNetworkAccessManager network;
  // Declared after the network manager, so the reply is destroyed before the manager that made it.
  std::unique_ptr<QNetworkReply> reply(network.post(QNetworkRequest(url), multipart));
  multipart->setParent(reply.get());
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                   [onSendProgress](qint64 sent, qint64 total) {
                     // Qt tells the end of the upload by (0, 0), which is no
                     // progress.
                     if (onSendProgress && (sent != 0 || total != 0)) onSendProgress(sent, total);
                   });
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  TransportError::throwIfFailed(*reply, QStringLiteral("POST"));
}
