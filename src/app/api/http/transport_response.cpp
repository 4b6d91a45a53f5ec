#include "api/http/transport_response.h"

std::optional<QString> TransportResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromLatin1(value);
  }
  return std::nullopt;
}

const tk::Json* TransportResponse::jsonObject() const { return json && json->is_object() ? &*json : nullptr; }
