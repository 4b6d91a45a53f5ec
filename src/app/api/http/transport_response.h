#pragma once

#include "toolkit/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// An HTTP answer as the server transport hands it on: the status, the
// headers as they arrived, and the body decoded from JSON when it is JSON
// (kept as text otherwise).
class QNetworkReply;

struct TransportResponse {
  int statusCode = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<tk::Json> json;
  QString text;

  // The single value of a header, its name compared without letter case.
  std::optional<QString> header(const QByteArray& name) const;
  // The status, headers and body of a finished reply.
  static TransportResponse of(QNetworkReply& reply, int status);
  // The same, decoding a large body off the event loop: a snapshot of a
  // whole study set takes seconds to parse.
  static QCoro::Task<TransportResponse> ofAsync(QNetworkReply& reply, int status);
  // The decoded body when it is a JSON object.
  const tk::Json* jsonObject() const;
};
