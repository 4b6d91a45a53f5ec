#pragma once

#include "api/models/analytics_event_input.h"
#include "api/analytics_backend.h"
#include "toolkit/async/async_mutex.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// Sends the application's own diagnostic events to the server: one launch
// report per device and local day while a user is signed in, and one
// exception event per crash marker the runner left. Passes breadcrumbs on to
// the crash-report client. Nothing is sent before the privacy terms are
// accepted or while the upload switch is off. Flushes run one at a time, and
// the queue keeps at most the newest 200 events.
class ClientExceptionMonitorService {
 public:
  static constexpr qsizetype maxQueuedEvents = 200;

  static ClientExceptionMonitorService& instance();
  static void resetInstance();

  void setBackend(AnalyticsBackend backend);
  bool hasBackend() const { return static_cast<bool>(_backend.batchTrackAsync); }

  QCoro::Task<> initializeAsync();
  QCoro::Task<> recordAppLaunchAsync(QString source);
  QCoro::Task<> flushPendingAppLaunchIfPossibleAsync();
  // True when the event was delivered; only then may the marker go.
  QCoro::Task<bool> recordNativeCrashMarkerAsync(QString text);
  void recordBreadcrumb(const QString& action, const QString& module, const QString& routeName);
  QCoro::Task<> setUploadEnabledAsync(bool enabled);
  QCoro::Task<> flushAsync();

  bool isInitialized() const { return _initialized; }
  qsizetype queuedEventCount() const { return _queue.size(); }

 private:
  struct PendingLaunch {
    AnalyticsEventInput event;
    QDate date;
    bool enqueued = false;
  };

  ClientExceptionMonitorService() = default;

  QCoro::Task<> _ensureInitializedAsync();
  AnalyticsEventInput _buildEvent(const QString& name, const QString& channel, tk::Json properties) const;
  AnalyticsEventInput _buildAppLaunchEvent(const QString& source) const;
  tk::Json _baseLifecycleProperties() const;
  static QCoro::Task<bool> _hasAlreadyReportedAppLaunchAsync(QDate today);
  bool _hasPendingAppLaunchForDate(QDate date) const;
  QCoro::Task<bool> _tryEnsureLoginStateAsync();
  void _enqueue(AnalyticsEventInput event);
  void _enqueuePendingAppLaunch();
  QCoro::Task<> _finalizePendingAppLaunchAfterFlushAsync();
  void _clearPendingAppLaunchState();
  static QDate _today();
  static QString _localDateText(QDate date);
  static QString _nativeCrashMarkerFingerprint(const QString& text);
  bool _isQueued(const QString& eventId) const;

  AnalyticsBackend _backend;
  bool _initialized = false;
  QString _runId;
  QString _deviceId;
  bool _uploadEnabled = true;
  QList<AnalyticsEventInput> _queue;
  // Of this run; an event the full queue pushed out is not among them.
  QSet<QString> _deliveredEventIds;
  std::optional<PendingLaunch> _pendingLaunch;
  tk::AsyncMutex _flushing;
};
