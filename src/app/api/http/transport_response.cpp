#include "api/http/transport_response.h"

#include <QNetworkReply>

TransportResponse TransportResponse::of(QNetworkReply& reply, int status) {
  TransportResponse response;
  response.statusCode = status;
  response.headers = reply.rawHeaderPairs();
  const QByteArray bytes = reply.readAll();
  response.text = QString::fromUtf8(bytes);
  if (!bytes.isEmpty()) response.json = tk::json::tryParse(std::string_view(bytes.constData(), bytes.size()));
  return response;
}

std::optional<QString> TransportResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromLatin1(value);
  }
  return std::nullopt;
}

const tk::Json* TransportResponse::jsonObject() const { return json && json->is_object() ? &*json : nullptr; }
