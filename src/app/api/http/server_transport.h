#pragma once

#include "api/http/server_transport_config.h"
#include "api/http/transport_response.h"
#include "toolkit/async/cancel_token.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

// One request through the server transport. A relative path is resolved
// against the base address; an absolute address is sent as it is.
struct TransportRequest {
  QByteArray method = "GET";
  QString path;
  std::optional<tk::Json> body;
  // A JSON body encoded by the caller, sent instead of `body`: one of
  // megabytes takes tens of milliseconds to encode, off the loop there.
  std::optional<QByteArray> encodedBody;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<tk::CancelToken> cancelToken;
  // Sent instead of the signed-in token (still only to the base origin):
  // a sign-in checks its new tokens before they are in place.
  std::optional<QString> bearerToken;

  // A multipart form of one file part, sent instead of a JSON body.
  struct FilePart {
    QString name;
    QString path;
  };
  std::optional<FilePart> filePart;
  // Replace the configured waits for this request alone.
  std::optional<std::chrono::milliseconds> sendTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  // (bytes done, bytes in all; 0 or less when unknown)
  std::function<void(qint64, qint64)> onUploadProgress;
  std::function<void(qint64, qint64)> onDownloadProgress;
  // A successful answer's body is written into this file as it arrives,
  // and not kept in the response.
  std::optional<QString> saveBodyTo;
};

// The one HTTP connection object of the application server: base address,
// the three time-outs, JSON bodies, and the bearer hook. The bearer goes
// only to the base address's origin; redirects are followed here, one hop at
// a time, so a hop to another origin carries no token, and a hop from https
// to plain http is refused. Raises TransportError; an answer outside 2xx is
// one of kind bad response with the response attached.
class ServerTransport {
 public:
  // The access token to send, read as each request (and each resend) is
  // prepared; empty sends none.
  using TokenSource = std::function<QString()>;

  ServerTransport(ServerTransportConfig config, TokenSource tokenSource);

  const ServerTransportConfig& config() const { return _config; }
  QUrl resolve(const QString& path) const;

  QCoro::Task<TransportResponse> send(TransportRequest request);

 private:
  QNetworkRequest prepare(const QUrl& url, const TransportRequest& request) const;
  QNetworkReply* start(const QNetworkRequest& prepared, const QByteArray& method, const std::optional<QByteArray>& body,
                       const TransportRequest& request);
  bool isBaseOrigin(const QUrl& url) const;

  ServerTransportConfig _config;
  TokenSource _tokenSource;
  QNetworkAccessManager _network;
  QSslConfiguration _ssl;
};
