#include "api/http/reply_timeouts.h"

ReplyTimeouts::ReplyTimeouts(QNetworkReply* reply, Waits waits, bool hasBody)
    : QObject(reply), _reply(reply), _waits(waits), _hasBody(hasBody) {
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, &ReplyTimeouts::onExpired);
  // A request without a body has nothing left to send once it is connected.
  const auto connected = [this] { enter(_hasBody ? Phase::sending : Phase::receiving); };
  connect(reply, &QNetworkReply::encrypted, this, connected);
  connect(reply, &QNetworkReply::uploadProgress, this, &ReplyTimeouts::onUploadProgress);
  // Qt reports the request sent once its head is written; a body may still
  // be on its way, and its upload progress tells when it is through.
  connect(reply, &QNetworkReply::requestSent, this, connected);
  const auto received = [this] { enter(Phase::receiving); };
  connect(reply, &QNetworkReply::metaDataChanged, this, received);
  connect(reply, &QNetworkReply::readyRead, this, received);
  connect(reply, &QNetworkReply::downloadProgress, this, received);
  connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
  _timer.start(_waits.connect);
}

void ReplyTimeouts::enter(Phase phase) {
  if (_abortReason || _reply->isFinished()) return;
  // Progress restarts the wait of the current phase; no phase goes back.
  if (phase < _phase) phase = _phase;
  _phase = phase;
  _timer.start(phase == Phase::connecting ? _waits.connect : phase == Phase::sending ? _waits.send : _waits.receive);
}

void ReplyTimeouts::onUploadProgress(qint64 sent, qint64 total) {
  if (sent <= 0) return;
  enter(total > 0 && sent >= total ? Phase::receiving : Phase::sending);
}

void ReplyTimeouts::onExpired() {
  switch (_phase) {
    case Phase::connecting: abortWith(TransportError::Kind::connectionTimeout); break;
    case Phase::sending: abortWith(TransportError::Kind::sendTimeout); break;
    case Phase::receiving: abortWith(TransportError::Kind::receiveTimeout); break;
  }
}

void ReplyTimeouts::abortAsCancelled() { abortWith(TransportError::Kind::cancel); }

void ReplyTimeouts::abortWith(TransportError::Kind kind) {
  if (_abortReason || _reply->isFinished()) return;
  _abortReason = kind;
  _timer.stop();
  _reply->abort();
}
