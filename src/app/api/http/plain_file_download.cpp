/*
 * Streams one GET answer into a file. Arriving bytes are drained to disk chunk by chunk while the
 * coroutine waits for the reply to finish, and ReplyTimeouts aborts a reply that stalls.
 * Afterwards the outcome is judged once: the status is returned, or the file is removed and the
 * cause raised.
 */
#include "api/http/plain_file_download.h"

#include "api/http/reply_timeouts.h"
#include "api/http/transport_error.h"

#include <QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

QNetworkAccessManager& network() {
  static QNetworkAccessManager manager;
  return manager;
}

// The abort reason is asked first, because an aborted reply would otherwise pass for a connection
// error. What has neither a reason nor a status outside 2xx, such as a transfer broken off after a
// 200, is a connection error.
TransportError failureOf(QNetworkReply& reply, const ReplyTimeouts& timeouts, const QString& url) {
  const QString method = QStringLiteral("GET");
  if (const auto reason = timeouts.abortReason()) {
    return TransportError(*reason, method, url, QStringLiteral("the download timed out"));
  }
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
    TransportResponse response;
    response.statusCode = status.toInt();
    return TransportError(TransportError::Kind::badResponse, method, url,
                          QStringLiteral("the server answered HTTP %1").arg(status.toInt()), response);
  }
  return TransportError(TransportError::Kind::connectionError, method, url, reply.errorString(), std::nullopt,
                        TransportError::SocketError{0, reply.errorString()});
}

bool isSuccess(QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return reply.error() == QNetworkReply::NoError && status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

}  // namespace

QCoro::Task<int> PlainFileDownload::fetchAsync(QUrl url, QString targetPath, Waits waits, OnChunk onChunk) {
  // Opened before the request starts, so an unwritable path costs no traffic. Truncating discards
  // what the file held, even if the download then fails.
  QFile file(targetPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw TransportError(TransportError::Kind::unknown, QStringLiteral("GET"), url.toString(),
                         QStringLiteral("the downloaded file cannot be written"));
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network().get(request);
  // Each turn of the UI loop writes at most this much, however fast the
  // bytes come.
  reply->setReadBufferSize(kReadBufferBytes);
  // Deletion is left to the event loop, since this code may be resumed from one of the reply's own
  // signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
  // Owned by the reply as its child, so it can still be read for the abort reason below.
  auto* timeouts = new ReplyTimeouts(reply, {waits.connect, waits.send, waits.receive}, false);
  qint64 received = 0;
  bool writeFailed = false;
  const auto drain = [&] {
    // The body of an error answer is never written to the file.
    if (!isSuccess(*reply) || reply->bytesAvailable() == 0) return;
    const QByteArray chunk = reply->readAll();
    if (file.write(chunk) != chunk.size()) {
      writeFailed = true;
      // Aborting finishes the reply, which ends the wait below.
      reply->abort();
      return;
    }
    received += chunk.size();
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    onChunk(received, length > 0 ? std::optional<qint64>(length) : std::nullopt);
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  // Takes the bytes still buffered when the reply finished.
  drain();
  file.close();
  if (writeFailed || !isSuccess(*reply)) {
    file.remove();
    // Tested first, since the abort after a failed write would otherwise be reported as a
    // connection error.
    if (writeFailed) {
      throw TransportError(TransportError::Kind::unknown, QStringLiteral("GET"), url.toString(),
                           QStringLiteral("the downloaded file cannot be written"));
    }
    throw failureOf(*reply, *timeouts, url.toString());
  }
  co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
