#pragma once

#include "api/http/transport_error.h"

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// The three waits of one reply, each with its own timer: connecting (up to
// the TLS handshake or the first byte sent), sending the request, and
// receiving the answer (restarted by every byte that arrives). On expiry the
// reply is aborted and the phase names the error kind. Lives as the reply's
// child.
class ReplyTimeouts : public QObject {
  Q_OBJECT
 public:
  struct Waits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds send;
    std::chrono::milliseconds receive;
  };

  ReplyTimeouts(QNetworkReply* reply, Waits waits, bool hasBody);

  // The kind of the wait that ran out, or a cancellation; none otherwise.
  std::optional<TransportError::Kind> abortReason() const { return _abortReason; }
  void abortAsCancelled();

 private:
  enum class Phase { connecting, sending, receiving };

  void enter(Phase phase);
  void onUploadProgress(qint64 sent, qint64 total);
  void onExpired();
  void abortWith(TransportError::Kind kind);

  QNetworkReply* _reply;
  Waits _waits;
  bool _hasBody;
  Phase _phase = Phase::connecting;
  QTimer _timer;
  std::optional<TransportError::Kind> _abortReason;
};
