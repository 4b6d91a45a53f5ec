/*
 * Holds one hub connection while a user is signed in and the connection is wanted, and turns its
 * notices into pulls. startAsync opens the connection; a failure or a closed connection arms a
 * single timer that calls startAsync again, and stopAsync ends both timer and connection. The
 * flags _isStarting and _isStopping keep closings caused by the service itself from arming that
 * timer. Instances must be owned by a shared_ptr, since the coroutines take shared_from_this and
 * the callbacks hold weak pointers.
 */
#include "services/sync/sync_realtime_service.h"

#include "api/http/http_client.h"
#include "api/hub/hub_connection.h"
#include "api/http/account_session_provider.h"
#include "middlewares/local_storage.h"
#include "services/sync/sync_timing.h"
#include "toolkit/async/detach.h"
#include "base/stack_trace.h"

#include <QDebug>
#include <QTimer>

namespace {

QCoro::Task<QString> freshAccessTokenAsync() {
  const auto auth = AccountSessionProvider::current();
  if (!auth) co_return QString();
  co_await auth->ensureFreshAccessTokenAsync(QStringLiteral("sync_realtime_access_token_factory"));
  co_return auth->accessToken();
}

// A string as it stands, a number or any other value as its JSON text; an
// absent key or null reads as a null text.
QString textForm(const tk::Json& object, const char* key) {
  const auto value = object.find(key);
  if (value == object.end() || value->is_null()) return QString();
  return value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString::fromStdString(value->dump());
}

// Clears the flag however the start ends.
struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

}  // namespace

SyncRealtimeService::SyncRealtimeService() = default;

SyncRealtimeService::~SyncRealtimeService() = default;

QUrl SyncRealtimeService::hubAddress(const QUrl& baseUrl) {
  QString base = baseUrl.toString();
  // A base ending in "/" loses that slash, so the joined address does not contain "//app-api".
  if (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + QStringLiteral("/app-api/v1/sync/hub"));
}

bool SyncRealtimeService::isConnected() const {
  return _connection && _connection->state() == HubConnection::State::connected;
}

QCoro::Task<> SyncRealtimeService::startAsync() {
  // Keeps the service alive across the suspensions below; a detached start may otherwise outlast
  // its last owner.
  auto self = shared_from_this();
  if (_isStarting) co_return;
  // In any state but disconnected the existing connection is left to carry on.
  if (_connection && _connection->state() != HubConnection::State::disconnected) co_return;
  if (!AccountSessionProvider::isSignedIn()) co_return;
  // Set before the first suspension, so a second call made while this one waits returns at once.
  _isStarting = true;
  ClearOnExit clearStarting{_isStarting};
  try {
    if (!co_await _isWantedAsync()) {
      co_await stopAsync();
      co_return;
    }
    _cancelRestart();
    co_await _connectAsync();
  } catch (...) {
    // The closed handler does nothing while _isStarting is set, so a failed start has to arm the
    // retry itself.
    _connection.reset();
    _scheduleRestart();
  }
}

QCoro::Task<> SyncRealtimeService::_connectAsync() {
  const auto auth = AccountSessionProvider::current();
  const bool fresh = auth && co_await auth->ensureFreshAccessTokenAsync(QStringLiteral("sync_realtime_start"));
  if (!fresh || auth->accessToken().isEmpty()) {
    _scheduleRestart();
    co_return;
  }
  // Asked again because the answer may have changed while the token was being refreshed; the same
  // holds after the connection has started.
  if (!co_await _isWantedAsync()) {
    co_await stopAsync();
    co_return;
  }
  if (_connection) co_await _connection->stopAsync();
  const auto connection = _makeConnection();
  // The local handle keeps the connection alive if stopAsync empties the member during the start.
  // For the same reason the member is reset below only if it still holds this connection.
  _connection = connection;
  co_await connection->startAsync();
  if (!co_await _isWantedAsync()) {
    co_await connection->stopAsync();
    if (_connection == connection) _connection.reset();
    co_return;
  }
  // A first connection pulls just as a reconnection does, since notices sent while there was no
  // connection did not arrive.
  _handleConnectionRestored();
}

QCoro::Task<bool> SyncRealtimeService::_isWantedAsync() {
  // With no callback set, the connection counts as wanted.
  if (!shouldConnectAsync) co_return true;
  co_return co_await shouldConnectAsync();
}

std::shared_ptr<HubConnection> SyncRealtimeService::_makeConnection() {
  const SyncTiming& timing = SyncTiming::current();
  HubConnectionOptions options{.url = hubAddress(HttpClient::serverTransport().config().baseUrl),
                               .accessTokenFactory = freshAccessTokenAsync,
                               .serverTimeout = timing.scaled(timing.hubServerTimeout),
                               .keepAliveInterval = timing.scaled(timing.hubKeepAliveInterval)};
  for (const auto delay : timing.hubReconnectDelays) options.reconnectDelays.push_back(timing.scaled(delay));
  auto connection = std::make_shared<HubConnection>(std::move(options));
  // The service owns the connection and the connection owns these handlers, so a strong pointer in
  // them would form a cycle and neither would be freed.
  const std::weak_ptr<SyncRealtimeService> weak = weak_from_this();
  connection->on(QStringLiteral("studySetChanged"), [weak](const tk::Json& arguments) {
    if (const auto service = weak.lock()) service->_handleStudySetChanged(arguments);
  });
  connection->onReconnected = [weak] {
    if (const auto service = weak.lock()) service->_handleConnectionRestored();
  };
  connection->onClosed = [weak](const std::optional<QString>&) {
    if (const auto service = weak.lock()) service->_handleConnectionClosed();
  };
  return connection;
}

QCoro::Task<> SyncRealtimeService::stopAsync() {
  auto self = shared_from_this();
  _isStopping = true;
  ClearOnExit clearStopping{_isStopping};
  _cancelRestart();
  // Taken out of the member before the wait, so isConnected is false at once and a start made
  // meanwhile does not find the connection being stopped.
  const auto connection = std::move(_connection);
  _connection.reset();
  if (connection) co_await connection->stopAsync();
}

void SyncRealtimeService::_scheduleRestart() {
  // A pending restart is kept as it is: further requests neither add a timer nor extend the delay.
  if (_restartTimer) return;
  _restartTimer = std::make_unique<QTimer>();
  _restartTimer->setSingleShot(true);
  const std::weak_ptr<SyncRealtimeService> weak = weak_from_this();
  QObject::connect(_restartTimer.get(), &QTimer::timeout, [weak] {
    const auto service = weak.lock();
    if (!service) return;
    // Emptying the member lets the coming start arm a new timer if it fails. deleteLater is needed
    // because the timer is still emitting its signal and must not be destroyed inside it.
    service->_restartTimer.release()->deleteLater();
    tk::detach(service->startAsync(), QStringLiteral("restarting the realtime hub connection"));
  });
  _restartTimer->start(SyncTiming::current().scaled(SyncTiming::current().hubRestartDelay));
}

void SyncRealtimeService::_cancelRestart() { _restartTimer.reset(); }

void SyncRealtimeService::_handleConnectionClosed() {
  if (_isStopping || _isStarting) return;
  _connection.reset();
  _scheduleRestart();
}

void SyncRealtimeService::_handleConnectionRestored() {
  if (pullAllEnabledStudySetsAfterReconnectAsync) {
    tk::detach(pullAllEnabledStudySetsAfterReconnectAsync(), QStringLiteral("pulling after the hub reconnected"));
  }
}

void SyncRealtimeService::_handleStudySetChanged(const tk::Json& arguments) {
  // Expects a list whose first element is an object, such as [{"studySetId": "s1",
  // "changedByDeviceId": "d1"}]; other shapes are ignored. A numeric id 42 is read as "42".
  if (!arguments.is_array() || arguments.empty() || !arguments.front().is_object()) return;
  const QString studySetId = textForm(arguments.front(), "studySetId");
  if (studySetId.isEmpty()) return;
  tk::detach(_pullRemoteChangeAsync(studySetId, textForm(arguments.front(), "changedByDeviceId")),
             QStringLiteral("pulling after a realtime notice"));
}

// The texts are taken by value because the detached coroutine outlives the handler that calls it.
QCoro::Task<> SyncRealtimeService::_pullRemoteChangeAsync(QString studySetId, QString changedByDeviceId) {
  auto self = shared_from_this();
  try {
    const std::optional<QString> device = co_await LocalStorage::getDeviceAsync();
    // A notice of this device's own change needs no pull. The isEmpty test matters because Qt
    // treats null and empty texts as equal: an empty device id would match a notice that names no
    // device and drop it.
    if (device && !device->isEmpty() && *device == changedByDeviceId) co_return;
    if (pullStudySetAfterRealtimeNotificationAsync) co_await pullStudySetAfterRealtimeNotificationAsync(studySetId);
  } catch (...) {
    // A failed pull is logged and ends here; nothing is rethrown or retried.
    qDebug().noquote() << QStringLiteral("[SyncRealtimePullFailed] studySetId=%1, changedByDeviceId=%2, error=%3\n%4")
                              .arg(studySetId, changedByDeviceId, StackTrace::message(std::current_exception()),
                                   StackTrace::current());
  }
}
