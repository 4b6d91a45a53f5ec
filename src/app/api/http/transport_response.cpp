#include "api/http/transport_response.h"

#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/off_loop.h"

#include <QNetworkReply>

#include <vector>

namespace {

// Bodies smaller than this decode faster than a hop to a worker.
constexpr qsizetype largeBody = 256 * 1024;
// The most of a large body taken out of the reply in one turn of the loop.
constexpr qint64 bodyPiece = 1024 * 1024;

// A JSON body is not kept as text as well: a snapshot's would double its
// size, and be freed on the loop.
void decode(TransportResponse& response, const QByteArray& bytes) {
  if (!bytes.isEmpty()) response.json = tk::json::tryParse(std::string_view(bytes.constData(), bytes.size()));
  if (!response.json) response.text = QString::fromUtf8(bytes);
}

}  // namespace

TransportResponse TransportResponse::of(QNetworkReply& reply, int status) {
  TransportResponse response{.statusCode = status, .headers = reply.rawHeaderPairs()};
  decode(response, reply.readAll());
  return response;
}

QCoro::Task<TransportResponse> TransportResponse::ofAsync(QNetworkReply& reply, int status) {
  TransportResponse response{.statusCode = status, .headers = reply.rawHeaderPairs()};
  if (reply.bytesAvailable() < largeBody) {
    decode(response, reply.readAll());
    co_return response;
  }
  // Taking a snapshot of a whole study set out of the reply in one go
  // copies a hundred megabytes on the loop: it comes out a piece per turn,
  // and the pieces are joined with the decoding on a worker.
  std::vector<QByteArray> pieces;
  while (reply.bytesAvailable() > 0) {
    pieces.push_back(reply.read(bodyPiece));
    co_await tk::nextLoopTurn();
  }
  co_return co_await tk::offLoop([response = std::move(response), pieces = std::move(pieces)]() mutable {
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) size += piece.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (QByteArray& piece : pieces) {
      bytes.append(piece);
      piece = QByteArray();
    }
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
