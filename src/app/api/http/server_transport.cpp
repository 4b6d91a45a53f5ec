/*
 * Sends one HTTP request as a coroutine and follows its redirects in a loop, with a new reply, new
 * waits and a newly prepared request on each hop. The origin check made while preparing decides
 * whether a bearer token goes along, so it is made again for every redirect target. A hop ends in
 * an exception, in another hop, or in the decoded response. A successful body can be streamed to a
 * file meanwhile, and then little or nothing is left of it for the response.
 */
#include "api/http/server_transport.h"

#include "api/http/multipart_file_part.h"
#include "api/http/reply_timeouts.h"
#include "api/http/server_ssl_configuration.h"
#include "api/http/transport_error.h"
#include "utils/file_system_error.h"

#include <QCoroSignal>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace {

// Hops 0 to 9 may follow a redirect, so one call sends at most 11 requests; a redirect answer to
// the eleventh is raised as a bad response.
constexpr int kMaxRedirects = 10;

int defaultPort(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// 300 and 304 are left out: they fall through to the status check in send() and are raised as bad
// responses.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// _ssl is built from _config, not from the parameter, which has been moved from by then; this
// relies on _config being declared before _ssl.
ServerTransport::ServerTransport(ServerTransportConfig config, TokenSource tokenSource)
    : _config(std::move(config)), _tokenSource(std::move(tokenSource)), _ssl(serverSslConfiguration(_config.extraCaFile)) {}

QUrl ServerTransport::resolve(const QString& path) const {
  const QUrl url(path);
  return url.isRelative() ? _config.baseUrl.resolved(url) : url;
}

bool ServerTransport::isBaseOrigin(const QUrl& url) const { return sameOrigin(url, _config.baseUrl); }

QNetworkRequest ServerTransport::prepare(const QUrl& url, const TransportRequest& request) const {
  QNetworkRequest prepared(url);
  prepared.setSslConfiguration(_ssl);
  // Qt must not follow redirects by itself: it would reuse this request's headers, the bearer
  // among them, without the origin check.
  prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (request.body || request.encodedBody) {
    prepared.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  }
  // Set after the default content type, so a caller's own Content-Type replaces it. A caller's
  // Authorization header is skipped, since it would get round the origin check below.
  for (const auto& [name, value] : request.headers) {
    if (name.compare("Authorization", Qt::CaseInsensitive) != 0) prepared.setRawHeader(name, value);
  }
  QString token;
  // A bearerToken that is set but empty still wins over the token source, and the request then
  // goes without a token.
  if (isBaseOrigin(url)) token = request.bearerToken ? *request.bearerToken : _tokenSource ? _tokenSource() : QString();
  if (!token.isEmpty()) prepared.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  return prepared;
}

// Runs again on each hop, so a 307 or 308 answer to an upload builds the form and reads the file
// part afresh.
QNetworkReply* ServerTransport::start(const QNetworkRequest& prepared, const QByteArray& method,
                                      const std::optional<QByteArray>& body, const TransportRequest& request) {
  if (request.filePart) {
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    if (!appendFilePart(*form, request.filePart->name, request.filePart->path)) {
      throw FileSystemError(QStringLiteral("待上传文件无法读取"), request.filePart->path);
    }
    QNetworkReply* reply = _network.sendCustomRequest(prepared, method, form.get());
    // Qt reads the form while it sends, so the form must live as long as the reply. Until this
    // point the unique_ptr frees it if anything throws.
    form.release()->setParent(reply);
    return reply;
  }
  return body ? _network.sendCustomRequest(prepared, method, *body) : _network.sendCustomRequest(prepared, method);
}

namespace {

// A reply without a status yields 0 here and so counts as no success.
bool isSuccess(const QNetworkReply& reply) {
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status >= 200 && status <= 299;
}

// Writes a successful answer's body into a file as it arrives; any other
// answer's body stays in the reply for the response.
class BodySink {
 public:
  explicit BodySink(QString path) : _file(std::move(path)) {}

  void take(QNetworkReply& reply) {
    if (_failed || !isSuccess(reply)) return;
    // Opened only once a successful answer is there, so a redirect or an error answer leaves an
    // existing file untouched.
    if (!_file.isOpen() && !_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) _failed = true;
    const QByteArray bytes = reply.readAll();
    if (!_failed && _file.write(bytes) != bytes.size()) _failed = true;
    // Aborting finishes the reply, which wakes send(); the error itself is raised there by
    // finish(), not inside this signal handler.
    if (_failed) reply.abort();
  }
  // Flushes before closing so that a late write error still counts. The file name outlives the
  // close and goes into the error.
  void finish() {
    if (_file.isOpen() && !_file.flush()) _failed = true;
    _file.close();
    if (_failed) throw FileSystemError(QStringLiteral("下载文件无法写入"), _file.fileName());
  }

 private:
  QFile _file;
  bool _failed = false;
};

}  // namespace

QCoro::Task<TransportResponse> ServerTransport::send(TransportRequest request) {
  QUrl url = resolve(request.path);
  QByteArray method = request.method;
  std::optional<QByteArray> body;
  if (request.encodedBody) {
    body = request.encodedBody;
  } else if (request.body) {
    body = QByteArray::fromStdString(request.body->dump());
  }
  for (int hop = 0;; ++hop) {
    const QString urlText = url.toString(QUrl::FullyEncoded);
    const QNetworkRequest prepared = prepare(url, request);
    QNetworkReply* reply = start(prepared, method, body, request);
    // Deleted later rather than at once, because the coroutine may be resumed from within the
    // reply's own finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Made anew on each hop, so each redirect gets the full waits again. The last argument tells
    // whether there is anything to send.
    auto* timeouts = new ReplyTimeouts(reply,
                                       {_config.connectTimeout, request.sendTimeout.value_or(_config.sendTimeout),
                                        request.receiveTimeout.value_or(_config.receiveTimeout)},
                                       body.has_value() || request.filePart.has_value());
    if (request.onUploadProgress) QObject::connect(reply, &QNetworkReply::uploadProgress, reply, request.onUploadProgress);
    if (request.onDownloadProgress) {
      QObject::connect(reply, &QNetworkReply::downloadProgress, reply, request.onDownloadProgress);
    }
    std::optional<BodySink> sink;
    if (request.saveBodyTo) {
      sink.emplace(*request.saveBodyTo);
      QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &sink] { sink->take(*reply); });
    }
    bool sslFailed = false;
    // The errors are noted but not ignored, so the handshake still fails; the flag lets that
    // failure be reported as a bad certificate.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&sslFailed](const QList<QSslError>&) { sslFailed = true; });
    tk::Subscription cancelled;
    if (request.cancelToken) cancelled = request.cancelToken->onCancelled([timeouts] { timeouts->abortAsCancelled(); });
    // A reply that has already finished would not emit the signal again, and the wait would not
    // end.
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    if (sink) {
      // Takes what arrived after the last readyRead, and creates the file for a successful answer
      // with an empty body.
      sink->take(*reply);
      sink->finish();
    }

    // Checked before the status: a reply aborted while its body was arriving already has a valid
    // status, and would otherwise pass for an answer.
    if (const auto reason = timeouts->abortReason()) {
      const QString message = *reason == TransportError::Kind::cancel ? QStringLiteral("the request was cancelled")
                                                                      : QStringLiteral("the request timed out");
      throw TransportError(*reason, QString::fromLatin1(method), urlText, message);
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
      throw TransportError::ofUnansweredReply(*reply, QString::fromLatin1(method), sslFailed);
    }
    const int status = statusValue.toInt();
    const QByteArray location = reply->rawHeader("Location");
    // A redirect without a Location, or one past the limit, is not followed and ends as a bad
    // response further down.
    if (isRedirect(status) && !location.isEmpty() && hop < kMaxRedirects) {
      const QUrl next = url.resolved(QUrl::fromEncoded(location));
      if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")) {
        throw TransportError(TransportError::Kind::unknown, QString::fromLatin1(method), urlText,
                             QStringLiteral("a redirect from https to an insecure address was refused"));
      }
      // A 303 turns every method into GET, a 301 or 302 only POST; 307 and 308 repeat the method
      // and body. The request's own bodies are cleared along with the local one, because prepare()
      // and start() look at them for the content type and the form.
      if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        body.reset();
        request.body.reset();
        request.encodedBody.reset();
        request.filePart.reset();
      }
      url = next;
      continue;
    }
    // Read for error answers too, so that the exception carries the server's explanation.
    TransportResponse response = co_await TransportResponse::ofAsync(*reply, status);
    if (status < 200 || status > 299) {
      throw TransportError(TransportError::Kind::badResponse, QString::fromLatin1(method), urlText,
                           QStringLiteral("the server answered HTTP %1").arg(status), std::move(response));
    }
    co_return response;
  }
}
