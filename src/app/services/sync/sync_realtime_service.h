#pragma once

#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HubConnection;
class QTimer;

// Follows the server's realtime hub while sync wants it: at most one
// connection, at most one pending restart, and a pull of a study set when
// another device changed it. The sync controller installs the gate and the
// two pulls; without a gate it connects whenever a user is signed in.
class SyncRealtimeService : public std::enable_shared_from_this<SyncRealtimeService> {
 public:
  SyncRealtimeService();
  ~SyncRealtimeService();

  // Whether a connection is wanted now.
  std::function<QCoro::Task<bool>()> shouldConnectAsync;
  // After a connection was established or re-established; not awaited.
  std::function<QCoro::Task<>()> pullAllEnabledStudySetsAfterReconnectAsync;
  // For a notice of another device's change.
  std::function<QCoro::Task<>(QString studySetId)> pullStudySetAfterRealtimeNotificationAsync;

  // Never raises: a failed start ends in a restart.
  QCoro::Task<> startAsync();
  QCoro::Task<> stopAsync();
  bool isConnected() const;

  // The hub's address under the server's base address.
  static QUrl hubAddress(const QUrl& baseUrl);

 private:
  QCoro::Task<bool> _isWantedAsync();
  QCoro::Task<> _connectAsync();
  std::shared_ptr<HubConnection> _makeConnection();
  void _scheduleRestart();
  void _cancelRestart();
  void _handleConnectionClosed();
  void _handleConnectionRestored();
  void _handleStudySetChanged(const tk::Json& arguments);
  QCoro::Task<> _pullRemoteChangeAsync(QString studySetId, QString changedByDeviceId);

  std::shared_ptr<HubConnection> _connection;
  std::unique_ptr<QTimer> _restartTimer;
  bool _isStarting = false;
  bool _isStopping = false;
};
