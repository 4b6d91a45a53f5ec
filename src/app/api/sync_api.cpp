#include "api/sync_api.h"

#include "api/http/http_client.h"
#include "api/http/transport_error.h"
#include "services/sync/sync_protocol.h"
#include "services/sync/sync_wire_reading.h"
#include "utils/file_system_error.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

QCoro::Task<tk::Json> postForDataAsync(QString path, tk::Json body) {
  const tk::Json answer = co_await HttpClient::postAsync(std::move(path), std::move(body));
  HttpClient::ensureBusinessSuccess(answer);
  co_return HttpClient::unwrapData(answer);
}

QHttpPart textPart(const char* name, const QString& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
  part.setBody(value.toUtf8());
  return part;
}

}  // namespace

BlobUploadToken BlobUploadToken::fromJson(const tk::Json& map) {
  using sync_wire_reading::textAt;
  return {textAt(map, "uploadSessionId"), QUrl(textAt(map, "uploadUrl")), textAt(map, "uploadToken"),
          textAt(map, "uploadObjectKey")};
}

QCoro::Task<PushSyncResult> SyncApi::pushAsync(std::vector<SyncChangePayload> changes, QString deviceId,
                                               QString studySetId) {
  tk::Json list = tk::Json::array();
  for (const auto& change : changes) list.push_back(change.toJson());
  tk::Json body = tk::Json::object();
  body["deviceId"] = deviceId.toStdString();
  body["studySetId"] = studySetId.toStdString();
  body["clientSyncProtocolVersion"] = sync_protocol::clientSyncProtocolVersion;
  body["clientObjectSchemaVersions"] = sync_protocol::clientObjectSchemaVersions();
  body["changes"] = std::move(list);
  co_return PushSyncResult::fromJson(co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/push"), std::move(body)));
}

QCoro::Task<BlobUploadToken> SyncApi::createBlobUploadTokenAsync(QString mimeType, QString sha256, qint64 sizeBytes,
                                                                 QString studySetId) {
  tk::Json body = tk::Json::object();
  body["studySetId"] = studySetId.toStdString();
  body["sha256"] = sha256.toStdString();
  body["sizeBytes"] = sizeBytes;
  body["mimeType"] = mimeType.toStdString();
  co_return BlobUploadToken::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/upload-token"), std::move(body)));
}

QCoro::Task<void> SyncApi::uploadFileToQiniuAsync(BlobUploadToken token, QString filePath, QString mimeType) {
  auto file = std::make_unique<QFile>(filePath);
  if (!file->open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("待上传文件无法读取"), filePath);
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  multipart->append(textPart("token", token.uploadToken));
  multipart->append(textPart("key", token.uploadObjectKey));
  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                     QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(QFileInfo(filePath).fileName()));
  filePart.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
  filePart.setBodyDevice(file.get());
  file.release()->setParent(multipart);
  multipart->append(filePart);

  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.post(QNetworkRequest(token.uploadUrl), multipart));
  multipart->setParent(reply.get());
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  TransportError::throwIfFailed(*reply, QStringLiteral("POST"));
}

QCoro::Task<SyncBlob> SyncApi::commitBlobAsync(QString uploadSessionId) {
  tk::Json body = tk::Json::object();
  body["uploadSessionId"] = uploadSessionId.toStdString();
  co_return SyncBlob::fromJson(co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/commit"), std::move(body)));
}

// --- blob download addresses ---------------------------------------------------

QCoro::Task<BlobDownloadUrl> SyncApi::fetchBlobDownloadUrlAsync(QString blobId) {
  const QString segment = QString::fromUtf8(QUrl::toPercentEncoding(blobId));
  const tk::Json answer = co_await HttpClient::getAsync(QStringLiteral("/app-api/v1/sync/blob/%1/download-url").arg(segment));
  HttpClient::ensureBusinessSuccess(answer);
  co_return BlobDownloadUrl::fromJson(HttpClient::unwrapData(answer));
}

QCoro::Task<BlobDownloadUrlList> SyncApi::fetchBlobDownloadUrlsAsync(QStringList blobIds) {
  tk::Json ids = tk::Json::array();
  for (const auto& id : blobIds) {
    if (!id.isEmpty()) ids.push_back(id.toStdString());
  }
  tk::Json body = tk::Json::object();
  body["blobIds"] = std::move(ids);
  co_return BlobDownloadUrlList::fromJson(
      co_await postForDataAsync(QStringLiteral("/app-api/v1/sync/blob/download-urls"), std::move(body)));
}
