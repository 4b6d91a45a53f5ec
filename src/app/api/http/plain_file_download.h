#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// One file fetched by GET into a file, on a transport of its own: the
// address comes from the server and may name any host, so no bearer token
// or other credential is ever attached. Redirects are followed, never from
// https to plain http. Raises TransportError; a failed transfer leaves no
// file behind.
class PlainFileDownload {
 public:
  struct Waits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds send{5000};
    std::chrono::milliseconds receive{600000};
  };
  // (received bytes, total bytes when the answer gives a length)
  using OnChunk = std::function<void(qint64 received, std::optional<qint64> total)>;

  // Answers the final HTTP status (any in 2xx).
  static QCoro::Task<int> fetchAsync(QUrl url, QString targetPath, Waits waits, OnChunk onChunk);
};
