#pragma once

#include "api/hub/hub_record_framing.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

struct HubConnectionOptions {
  // The hub's address; "/negotiate" is appended for the negotiation.
  QUrl url;
  // Called for every token the connection needs (each negotiation); an
  // empty token sends none.
  std::function<QCoro::Task<QString>()> accessTokenFactory;
  // Silence from the server after which the link counts as lost.
  std::chrono::milliseconds serverTimeout{120000};
  // The client's ping period while connected.
  std::chrono::milliseconds keepAliveInterval{15000};
  // The waits before each automatic reconnect attempt; after the last one
  // fails the connection closes.
  std::vector<std::chrono::milliseconds> reconnectDelays;
  std::chrono::milliseconds handshakeTimeout{15000};
};

// A client of the hub's JSON protocol over one WebSocket: negotiation with
// the bearer token, the upgrade with the token in the Authorization header
// (never in the address), the handshake, records ending in 0x1E, pings both
// ways, the server's close message and the automatic reconnect. Everything
// runs on the event loop it was created on.
class HubConnection : public QObject, public std::enable_shared_from_this<HubConnection> {
  Q_OBJECT

 public:
  enum class State { disconnected, connecting, connected, reconnecting };
  // The invocation's arguments, a JSON array.
  using Handler = std::function<void(const tk::Json& arguments)>;

  explicit HubConnection(HubConnectionOptions options);
  ~HubConnection() override;

  void on(const QString& target, Handler handler);
  // After an automatic reconnect succeeded.
  std::function<void()> onReconnected;
  // After the connection ended for good: stopped, closed by the server, or
  // every reconnect attempt failed (then with the last error).
  std::function<void(std::optional<QString> error)> onClosed;

  State state() const { return _state; }

  // Raises HubConnectionError or the transport's error when the link
  // cannot be opened; the connection is then disconnected again.
  QCoro::Task<> startAsync();
  QCoro::Task<> stopAsync();

 Q_SIGNALS:
  void _handshakeEnded();

 private:
  QCoro::Task<> _openLinkAsync();
  QCoro::Task<QString> _negotiateAsync(QString token);
  QCoro::Task<> _reconnectAsync(QString error);
  void _receive(const QString& text);
  void _takeHandshakeAnswer(const QString& record);
  void _dispatch(const QString& record);
  void _linkLost(const QString& error);
  void _close(std::optional<QString> error);
  void _dropSocket();
  void _send(const tk::Json& message);

  HubConnectionOptions _options;
  QHash<QString, Handler> _handlers;
  State _state = State::disconnected;
  std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> _socket;
  HubRecordFraming _framing;
  bool _awaitingHandshake = false;
  std::optional<QString> _handshakeError;
  QTimer _keepAlive;
  QTimer _serverTimeout;
};
