#include "api/http/transport_response.h"

#include "toolkit/async/off_loop.h"

#include <QNetworkReply>

namespace {

// Bodies smaller than this decode faster than a hop to a worker.
constexpr qsizetype largeBody = 256 * 1024;

void decode(TransportResponse& response, const QByteArray& bytes) {
  response.text = QString::fromUtf8(bytes);
  if (!bytes.isEmpty()) response.json = tk::json::tryParse(std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace

TransportResponse TransportResponse::of(QNetworkReply& reply, int status) {
  TransportResponse response{.statusCode = status, .headers = reply.rawHeaderPairs()};
  decode(response, reply.readAll());
  return response;
}

QCoro::Task<TransportResponse> TransportResponse::ofAsync(QNetworkReply& reply, int status) {
  TransportResponse response{.statusCode = status, .headers = reply.rawHeaderPairs()};
  QByteArray bytes = reply.readAll();
  if (bytes.size() < largeBody) {
    decode(response, bytes);
    co_return response;
  }
  co_return co_await tk::offLoop([response = std::move(response), bytes = std::move(bytes)]() mutable {
    decode(response, bytes);
    return std::move(response);
  });
}

std::optional<QString> TransportResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromLatin1(value);
  }
  return std::nullopt;
}

const tk::Json* TransportResponse::jsonObject() const { return json && json->is_object() ? &*json : nullptr; }
