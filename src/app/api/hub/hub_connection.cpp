/*
 * Keeps a hub link over a WebSocket: it negotiates over HTTP, opens the socket, exchanges a
 * handshake, then hands incoming invocations to handlers by target name. Starting and reconnecting
 * share the same opening coroutine, and _state tells which of them is under way. A stop can come
 * during any wait, so the coroutines check the state or the socket again after waiting. Lost links
 * go through _linkLost(), which retries by the configured delays, and final ends through _close().
 * The object must be owned by a shared_ptr, as its methods take a reference to themselves while
 * they run.
 */
#include "api/hub/hub_connection.h"

#include "api/http/http_client.h"
#include "api/http/server_ssl_configuration.h"
#include "api/hub/hub_connection_error.h"
#include "toolkit/async/detach.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QCoroWebSocket>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

// The hub's message types this client sends or handles.
constexpr int kInvocation = 1;
// Sent at each keep-alive interval; a received one needs no handling beyond restarting the server
// time-out.
constexpr int kPing = 6;
constexpr int kClose = 7;

// The socket can be dropped from within one of its own signals, for example when a close message
// arrives, so it must not be deleted on the spot.
void deleteSocket(QWebSocket* socket) {
  if (socket) socket->deleteLater();
}

QUrl negotiateUrl(QUrl url) {
  url.setPath(url.path() + QStringLiteral("/negotiate"));
  url.setQuery(QStringLiteral("negotiateVersion=1"));
  return url;
}

// https becomes wss and any other scheme ws; the query is replaced by the id from the negotiation.
QUrl socketUrl(QUrl url, const QString& connectionToken) {
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("id"), connectionToken);
  url.setQuery(query);
  return url;
}

// A missing or malformed list counts as no offer, and entries that are not objects are passed
// over.
bool offersWebSockets(const tk::Json& negotiation) {
  const auto transports = negotiation.find("availableTransports");
  if (transports == negotiation.end() || !transports->is_array()) return false;
  for (const auto& transport : *transports) {
    if (transport.is_object() && transport.value("transport", std::string()) == "WebSockets") return true;
  }
  return false;
}

// Returns 0 for a missing or non-integer type, which matches none of the handled types, so such a
// message is ignored.
int typeOf(const tk::Json& message) {
  const auto type = message.find("type");
  return type != message.end() && type->is_number_integer() ? type->get<int>() : 0;
}

bool flagOf(const tk::Json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_boolean() && value->get<bool>();
}

// A missing key and a value that is not a string both give an empty text, so callers test for
// emptiness alone.
QString textOf(const tk::Json& object, const char* key) {
  const auto value = object.find(key);
  return value != object.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

}  // namespace

HubConnection::HubConnection(HubConnectionOptions options) : _options(std::move(options)), _socket(nullptr, deleteSocket) {
  _serverTimeout.setSingleShot(true);
  connect(&_serverTimeout, &QTimer::timeout, this,
          [this] {
            // _linkLost() may end in onClosed, whose receiver may let go of the last reference.
            auto self = shared_from_this();
            _linkLost(QStringLiteral("no message from the server within the server time-out"));
          });
  connect(&_keepAlive, &QTimer::timeout, this, [this] { _send({{"type", kPing}}); });
}

HubConnection::~HubConnection() { _dropSocket(); }

void HubConnection::on(const QString& target, Handler handler) { _handlers.insert(target, std::move(handler)); }

// Allowed only from the disconnected state. On failure the state goes back there, so the caller
// may start again, and the exception is passed on; onClosed is not called for it here.
QCoro::Task<> HubConnection::startAsync() {
  auto self = shared_from_this();
  if (_state != State::disconnected) throw HubConnectionError(QStringLiteral("the hub connection is already started"));
  _state = State::connecting;
  try {
    co_await _openLinkAsync();
  } catch (...) {
    // A stop during the opening has already set the state, so it is reset only when still
    // connecting.
    if (_state == State::connecting) _state = State::disconnected;
    _dropSocket();
    throw;
  }
  _state = State::connected;
}

// Does nothing when already disconnected. Otherwise it ends an opening or a reconnection as well
// as a live link: the changed state and the dropped socket are what those coroutines check for.
// onClosed is then called without an error.
QCoro::Task<> HubConnection::stopAsync() {
  auto self = shared_from_this();
  if (_state == State::disconnected) co_return;
  if (_socket) _send({{"type", kClose}});
  _close(std::nullopt);
  co_return;
}

QCoro::Task<QString> HubConnection::_negotiateAsync(QString token) {
  TransportRequest request{.method = "POST", .path = negotiateUrl(_options.url).toString(QUrl::FullyEncoded)};
  // Set even when the token is empty, so the transport sends this token or none and does not fall
  // back to its own token source.
  request.bearerToken = token;
  const TransportResponse response = co_await HttpClient::serverTransport().send(std::move(request));
  const tk::Json* negotiation = response.jsonObject();
  if (!negotiation) throw HubConnectionError(QStringLiteral("the hub's negotiation answer is not a JSON object"));
  // A negotiation can be refused inside a 2xx answer, which the transport lets through, so the
  // error field is read before the rest.
  if (const QString error = textOf(*negotiation, "error"); !error.isEmpty()) throw HubConnectionError(error);
  if (!offersWebSockets(*negotiation)) throw HubConnectionError(QStringLiteral("the hub offers no WebSocket transport"));
  QString connectionToken = textOf(*negotiation, "connectionToken");
  // Falls back to the connection's id when the answer has no separate token.
  if (connectionToken.isEmpty()) connectionToken = textOf(*negotiation, "connectionId");
  if (connectionToken.isEmpty()) throw HubConnectionError(QStringLiteral("the hub's negotiation answer names no connection"));
  co_return connectionToken;
}

// Returns only with the handshake accepted and both timers running, and throws otherwise. It
// leaves _state and the clean-up of a half-open socket to its callers, startAsync() and
// _reconnectAsync().
QCoro::Task<> HubConnection::_openLinkAsync() {
  // Asked for on each opening, so a reconnection uses the token current at that time.
  const QString token = _options.accessTokenFactory ? co_await _options.accessTokenFactory() : QString();
  const QString connectionToken = co_await _negotiateAsync(token);
  if (_state == State::disconnected) throw HubConnectionError(QStringLiteral("the hub connection was stopped"));

  QNetworkRequest request(socketUrl(_options.url, connectionToken));
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  _socket.reset(new QWebSocket);
  // Kept to recognise this link: after each later wait, a different _socket means that it was
  // dropped meanwhile.
  QWebSocket* socket = _socket.get();
  socket->setSslConfiguration(serverSslConfiguration(HttpClient::serverTransport().config().extraCaFile));
  // Starts afresh, so that nothing left from an earlier link is joined to this one's records.
  _framing = HubRecordFraming();
  connect(socket, &QWebSocket::textMessageReceived, this, &HubConnection::_receive);
  connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    auto self = shared_from_this();
    // During the handshake the waiting coroutine is woken with an error; on a live link the loss
    // starts the reconnection. A disconnect before either is left to the result of open().
    if (_awaitingHandshake) {
      _handshakeError = QStringLiteral("the hub closed the socket during the handshake");
      Q_EMIT _handshakeEnded();
    } else if (_state == State::connected) {
      _linkLost(socket->errorString());
    }
  });
  const bool opened = co_await qCoro(socket).open(request, HttpClient::serverTransport().config().connectTimeout);
  if (_socket.get() != socket) throw HubConnectionError(QStringLiteral("the hub connection was stopped"));
  if (!opened) throw HubConnectionError(QStringLiteral("the hub's WebSocket did not open: ") + socket->errorString());

  // Set before the request goes out, so that the first record to arrive is read as the handshake
  // answer and not as a message.
  _awaitingHandshake = true;
  _handshakeError.reset();
  socket->sendTextMessage(HubRecordFraming::frame(QStringLiteral(R"({"protocol":"json","version":1})")));
  const bool answered = (co_await qCoro(this, &HubConnection::_handshakeEnded, _options.handshakeTimeout)).has_value();
  _awaitingHandshake = false;
  // The socket is checked first: _dropSocket() also emits _handshakeEnded, so a stopped link looks
  // answered here.
  if (_socket.get() != socket) throw HubConnectionError(QStringLiteral("the hub connection was stopped"));
  if (!answered) throw HubConnectionError(QStringLiteral("the hub did not answer the handshake"));
  if (_handshakeError) throw HubConnectionError(*_handshakeError);
  _serverTimeout.start(_options.serverTimeout);
  _keepAlive.start(_options.keepAliveInterval);
}

void HubConnection::_receive(const QString& text) {
  // A handler or the close may drop the last owner of this connection.
  auto self = shared_from_this();
  // Any text from the server proves the link alive, whatever records it holds.
  _serverTimeout.start(_options.serverTimeout);
  // One text may carry several records, for example the handshake answer followed by the first
  // invocation.
  for (const QString& record : _framing.take(text)) {
    if (_awaitingHandshake && !_handshakeError) {
      _takeHandshakeAnswer(record);
    } else {
      _dispatch(record);
    }
    // A handler or a close message has dropped the link, so the remaining records are not
    // delivered.
    if (!_socket) return;
  }
}

// An object without an "error" key, such as {}, accepts the handshake.
void HubConnection::_takeHandshakeAnswer(const QString& record) {
  const auto answer = tk::json::tryParse(record.toStdString());
  if (!answer || !answer->is_object()) {
    _handshakeError = QStringLiteral("the hub's handshake answer is malformed");
  } else if (answer->contains("error")) {
    _handshakeError = QStringLiteral("the hub refused the handshake: ") + textOf(*answer, "error");
  }
  // Cleared before the signal, so that the next record of the same text is dispatched as a
  // message.
  _awaitingHandshake = false;
  Q_EMIT _handshakeEnded();
}

// Records that are not JSON objects, types other than invocation and close, and targets without a
// handler are ignored.
void HubConnection::_dispatch(const QString& record) {
  const auto message = tk::json::tryParse(record.toStdString());
  if (!message || !message->is_object()) return;
  const int type = typeOf(*message);
  if (type == kInvocation) {
    const auto handler = _handlers.constFind(textOf(*message, "target"));
    if (handler == _handlers.constEnd()) return;
    // A handler is given an array in every case, empty when the arguments are missing or of
    // another type.
    const auto arguments = message->find("arguments");
    (*handler)(arguments != message->end() && arguments->is_array() ? *arguments : tk::Json::array());
  } else if (type == kClose) {
    const QString error = textOf(*message, "error");
    // The server decides whether a close is final: with allowReconnect set it is treated as a lost
    // link, otherwise the connection ends.
    if (flagOf(*message, "allowReconnect")) {
      _linkLost(error.isEmpty() ? QStringLiteral("the hub closed the connection") : error);
    } else {
      _close(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    }
  }
}

// One loss may be reported more than once, by the time-out, the socket and a close message. The
// state check lets only the first report act.
void HubConnection::_linkLost(const QString& error) {
  if (_state != State::connected) return;
  _dropSocket();
  if (_options.reconnectDelays.empty()) {
    _close(error);
    return;
  }
  // Set before the coroutine starts, since it gives up as soon as it finds another state.
  _state = State::reconnecting;
  tk::detach(_reconnectAsync(error), QStringLiteral("reconnecting to the hub"));
}

// Makes one attempt per delay, each counted from the end of the attempt before: with delays of 0
// and 2000 ms it tries at once, then again two seconds after that failure. When all have failed,
// onClosed receives the last failure instead of the original loss.
QCoro::Task<> HubConnection::_reconnectAsync(QString error) {
  auto self = shared_from_this();
  for (const auto delay : _options.reconnectDelays) {
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    // A stop during the sleep has already closed the connection, so there is nothing left to
    // report.
    if (_state != State::reconnecting) co_return;
    try {
      co_await _openLinkAsync();
    } catch (const std::exception& failure) {
      // Clears what the failed attempt left open before the next delay begins.
      _dropSocket();
      error = QString::fromUtf8(failure.what());
      continue;
    }
    if (_state != State::reconnecting) co_return;
    _state = State::connected;
    if (onReconnected) onReconnected();
    co_return;
  }
  if (_state == State::reconnecting) _close(error);
}

void HubConnection::_close(std::optional<QString> error) {
  _dropSocket();
  // Set before the callback, so that onClosed sees the connection as disconnected and a start from
  // there is not refused.
  _state = State::disconnected;
  if (onClosed) onClosed(std::move(error));
}

void HubConnection::_dropSocket() {
  _keepAlive.stop();
  _serverTimeout.stop();
  if (!_socket) return;
  QWebSocket* socket = _socket.get();
  // Disconnected before the abort, whose disconnected signal would otherwise come back as a lost
  // link.
  socket->disconnect(this);
  socket->abort();
  _socket.reset();
  // Wakes an opening that waits for the handshake. It comes after the reset, because the woken
  // coroutine learns of the drop from the changed _socket.
  if (_awaitingHandshake) Q_EMIT _handshakeEnded();
}

// Without a socket the message is dropped silently; nothing is queued for the next link.
void HubConnection::_send(const tk::Json& message) {
  if (_socket) _socket->sendTextMessage(HubRecordFraming::frame(QString::fromStdString(message.dump())));
}
