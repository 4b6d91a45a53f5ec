/*
 * Queues diagnostic events in memory and sends them in batches through the backend's functions. An
 * event goes from _buildEvent through _enqueue to flushAsync, which removes what it sent only
 * after the batch call returned without throwing. The launch report first waits in _pendingLaunch
 * until sign-in succeeds, and its date is stored after it has left the queue. Both recorders check
 * the privacy terms first and then initialize on demand. Other calls can change the shared members
 * while a coroutine waits, so some conditions are tested again afterwards.
 */
#include "services/diagnostics/client_exception_monitor_service.h"

#include "middlewares/local_storage.h"
#include "base/app_navigator.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "services/diagnostics/diagnostic_sanitizer.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace {

std::unique_ptr<ClientExceptionMonitorService>& instanceSlot() {
  static std::unique_ptr<ClientExceptionMonitorService> slot;
  return slot;
}

const QString kPlatform = QStringLiteral("linux");
const QString kNativeCrashType = QStringLiteral("windows_unhandled_exception");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

ClientExceptionMonitorService& ClientExceptionMonitorService::instance() {
  auto& slot = instanceSlot();
  if (!slot) slot.reset(new ClientExceptionMonitorService());
  return *slot;
}

// Destroys the current object, so references taken from instance() before this call must not be
// used afterwards; the next instance() call builds a fresh one.
void ClientExceptionMonitorService::resetInstance() { instanceSlot().reset(); }

void ClientExceptionMonitorService::setBackend(AnalyticsBackend backend) { _backend = std::move(backend); }

// Without accepted terms _initialized stays false, so a later call tries again once the user has
// agreed.
QCoro::Task<> ClientExceptionMonitorService::initializeAsync() {
  if (_initialized) co_return;
  if (!co_await LocalStorage::isPrivacyAgreementAcceptedAsync()) {
    _uploadEnabled = false;
    co_return;
  }
  // Another call may have got here during the wait above. Nothing suspends between this test and
  // the assignment, so only one caller goes on and the run keeps a single _runId.
  if (_initialized) co_return;
  _initialized = true;
  _runId = newUuid();
  _uploadEnabled = co_await LocalStorage::getExceptionMonitorUploadEnabledAsync();
  _deviceId = co_await LocalStorage::ensureDeviceIdAsync();
}

QCoro::Task<> ClientExceptionMonitorService::_ensureInitializedAsync() {
  if (!_initialized) co_await initializeAsync();
}

QDate ClientExceptionMonitorService::_today() { return QDate::currentDate(); }

QString ClientExceptionMonitorService::_localDateText(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Each event gets its own new id, by which the queue, the delivered set and the pending launch are
// matched later.
AnalyticsEventInput ClientExceptionMonitorService::_buildEvent(const QString& name, const QString& channel,
                                                               tk::Json properties) const {
  return AnalyticsEventInput{newUuid(), name, _deviceId, kPlatform, QDateTime::currentDateTimeUtc(), channel,
                             std::move(properties)};
}

tk::Json ClientExceptionMonitorService::_baseLifecycleProperties() const {
  return {{"runId", tk::toJson(_runId)},
          {"platform", tk::toJson(kPlatform)},
          {"deviceType", tk::toJson(LocalStorage::getDeviceTypeName())},
          {"routeName", tk::toJson(DiagnosticSanitizer::sanitizeText(AppNavigator::currentRouteName(), 120))}};
}

AnalyticsEventInput ClientExceptionMonitorService::_buildAppLaunchEvent(const QString& source) const {
  tk::Json properties = _baseLifecycleProperties();
  properties["source"] = tk::toJson(DiagnosticSanitizer::sanitizeText(source, 40));
  return _buildEvent(QStringLiteral("app_launch"), QStringLiteral("lifecycle"),
                     DiagnosticSanitizer::shrinkProperties(properties));
}

QCoro::Task<bool> ClientExceptionMonitorService::_hasAlreadyReportedAppLaunchAsync(QDate today) {
  co_return co_await LocalStorage::getLastAppLaunchReportedDateAsync() == today;
}

bool ClientExceptionMonitorService::_hasPendingAppLaunchForDate(QDate date) const {
  return _pendingLaunch && _pendingLaunch->date == date;
}

QCoro::Task<bool> ClientExceptionMonitorService::_tryEnsureLoginStateAsync() {
  if (!_backend.ensureSignedInAsync) co_return false;
  // Copied to a local so that the callable outlives the wait even if setBackend replaces the
  // member meanwhile.
  const auto ensureSignedIn = _backend.ensureSignedInAsync;
  co_return co_await ensureSignedIn(QStringLiteral("app_launch"));
}

// Reports the launch at most once a day: a stored date equal to today ends the call, a launch
// already pending for today is reused, and otherwise a new one is built. The event is built before
// sign-in is attempted, so a failed sign-in leaves it pending for
// flushPendingAppLaunchIfPossibleAsync.
QCoro::Task<> ClientExceptionMonitorService::recordAppLaunchAsync(QString source) {
  if (!co_await LocalStorage::isPrivacyAgreementAcceptedAsync()) co_return;
  co_await _ensureInitializedAsync();
  // Initialization leaves the flag unset when the terms are not accepted, so it has to be tested
  // after the call.
  if (!_initialized) co_return;
  const QDate today = _today();
  if (co_await _hasAlreadyReportedAppLaunchAsync(today)) co_return;
  if (_hasPendingAppLaunchForDate(today)) {
    if (co_await _tryEnsureLoginStateAsync()) co_await flushPendingAppLaunchIfPossibleAsync();
    co_return;
  }
  _pendingLaunch = PendingLaunch{_buildAppLaunchEvent(source), today, false};
  const QString builtId = _pendingLaunch->event.eventId;
  if (!co_await _tryEnsureLoginStateAsync()) {
    qDebug().noquote() << "ClientExceptionMonitorService: app_launch deferred until login. source=" + source +
                              ", date=" + _localDateText(today);
    co_return;
  }
  // While sign-in was awaited, another call may have sent and cleared the pending launch or put a
  // new one in its place. The id tells whether it is still the one built here.
  if (!_pendingLaunch || _pendingLaunch->event.eventId != builtId) co_return;
  _enqueuePendingAppLaunch();
  co_await flushAsync();
}

QCoro::Task<> ClientExceptionMonitorService::flushPendingAppLaunchIfPossibleAsync() {
  if (!_initialized || !_pendingLaunch) co_return;
  const QDate today = _today();
  // A launch built on one day and still waiting for sign-in the next day is dropped. One that is
  // already queued is kept whatever its date, since only its delivery is outstanding.
  if (!_pendingLaunch->enqueued && _pendingLaunch->date != today) {
    qDebug().noquote() << "ClientExceptionMonitorService: drop stale deferred app_launch. date=" +
                              _localDateText(_pendingLaunch->date) + ", today=" + _localDateText(today);
    _clearPendingAppLaunchState();
    co_return;
  }
  if (!co_await _tryEnsureLoginStateAsync()) co_return;
  // The pending launch may be gone or queued by now; the callee tests for both, so nothing is
  // dereferenced blindly or queued twice.
  _enqueuePendingAppLaunch();
  co_await flushAsync();
}

void ClientExceptionMonitorService::_enqueue(AnalyticsEventInput event) {
  _queue.push_back(std::move(event));
  // The oldest go first; a crash marker that is dropped so stays on disk.
  while (_queue.size() > maxQueuedEvents) _queue.pop_front();
}

// The flag is what keeps repeated calls from queueing a second copy. The pending launch itself
// stays, because its id and date are needed after the flush.
void ClientExceptionMonitorService::_enqueuePendingAppLaunch() {
  if (!_pendingLaunch || _pendingLaunch->enqueued) return;
  _pendingLaunch->enqueued = true;
  _enqueue(_pendingLaunch->event);
}

bool ClientExceptionMonitorService::_isQueued(const QString& eventId) const {
  return std::ranges::any_of(_queue, [&](const AnalyticsEventInput& event) { return event.eventId == eventId; });
}

void ClientExceptionMonitorService::_clearPendingAppLaunchState() { _pendingLaunch.reset(); }

QCoro::Task<> ClientExceptionMonitorService::_finalizePendingAppLaunchAfterFlushAsync() {
  if (!_pendingLaunch || !_pendingLaunch->enqueued || _isQueued(_pendingLaunch->event.eventId)) co_return;
  // Taken before the reset destroys it. It is the day the event was built for, not the day of
  // delivery: a launch built before midnight and sent after it leaves the new day free for its own
  // report.
  const QDate date = _pendingLaunch->date;
  _clearPendingAppLaunchState();
  co_await LocalStorage::saveLastAppLaunchReportedDateAsync(date);
}

QCoro::Task<> ClientExceptionMonitorService::flushAsync() {
  // One flush at a time: a later one sends what the earlier left.
  const tk::AsyncMutex::Lock lock = co_await _flushing.lock();
  // Tested under the lock, so a flush that had to wait sees the state its predecessor left. With
  // the switch off or no backend, events remain in the queue.
  if (!_uploadEnabled || _queue.isEmpty() || !_backend.batchTrackAsync) co_return;
  // A copy, because events may be added or pushed out while the batch is on its way. If A and B
  // are sent and C arrives meanwhile, the removal by id below takes out A and B and leaves C.
  const QList<AnalyticsEventInput> batch = _queue;
  const auto batchTrack = _backend.batchTrackAsync;
  bool delivered = true;
  try {
    co_await batchTrack(batch);
  } catch (...) {
    // Not delivered: the events stay queued for a later flush.
    delivered = false;
  }
  if (!delivered) co_return;
  for (const AnalyticsEventInput& sent : batch) _deliveredEventIds.insert(sent.eventId);
  _queue.removeIf([&](const AnalyticsEventInput& event) { return _deliveredEventIds.contains(event.eventId); });
  co_await _finalizePendingAppLaunchAfterFlushAsync();
}

// Joins five fields with a bar, keeping empty places so that each field holds its position: a
// marker with just type a and code b gives "a|b|||". Text that is not a JSON object yields the
// plain crash type, as does no field by itself; a null field counts as missing.
QString ClientExceptionMonitorService::_nativeCrashMarkerFingerprint(const QString& text) {
  const std::optional<tk::Json> marker = tk::json::tryParse(text.toStdString());
  if (!marker || !marker->is_object()) return kNativeCrashType;
  const auto field = [&](const char* key, const QString& missing) {
    const auto found = marker->find(key);
    return found == marker->end() || found->is_null() ? missing : tk::json::textForm(*found);
  };
  const QStringList parts = {field("type", kNativeCrashType), field("code", {}), field("module", {}),
                             field("moduleOffset", {}), field("phase", {})};
  return DiagnosticSanitizer::sanitizeText(parts.join(u'|'), 256);
}

QCoro::Task<bool> ClientExceptionMonitorService::recordNativeCrashMarkerAsync(QString text) {
  if (!co_await LocalStorage::isPrivacyAgreementAcceptedAsync()) co_return false;
  co_await _ensureInitializedAsync();
  if (!_initialized || !_uploadEnabled) co_return false;
  const QString sanitizedMarker = DiagnosticSanitizer::sanitizeText(text, 4000);
  tk::Json properties = {{"platform", tk::toJson(kPlatform)},
                         {"nativeCrash", true},
                         {"errorType", tk::toJson(kNativeCrashType)},
                         {"errorMessage", "Windows runner 上次运行发生未处理异常"},
                         {"rawStackTrace", tk::toJson(sanitizedMarker)},
                         {"nativeDiagnostic", tk::toJson(sanitizedMarker)},
                         {"fingerprint", tk::toJson(_nativeCrashMarkerFingerprint(text))},
                         {"routeName", tk::toJson(AppNavigator::currentRouteName())}};
  properties.update(CrashReporterService::instance().deviceContext());
  AnalyticsEventInput event = _buildEvent(QStringLiteral("app_exception"), QStringLiteral("native_crash_marker"),
                                          std::move(properties));
  // Kept aside because the event is moved into the queue on the next line.
  const QString eventId = event.eventId;
  _enqueue(std::move(event));
  co_await flushAsync();
  // Asked by id instead of by absence from the queue, because a full queue also drops events. It
  // also holds when a flush started by another call delivered this one.
  co_return _deliveredEventIds.contains(eventId);
}

void ClientExceptionMonitorService::recordBreadcrumb(const QString& action, const QString& module,
                                                     const QString& routeName) {
  CrashReporterService::instance().recordBreadcrumb(action, module, routeName);
}

// Switching on needs the accepted terms, while switching off always goes through. The member is
// set before the save is awaited, so flushes that start meanwhile already follow the new setting.
QCoro::Task<> ClientExceptionMonitorService::setUploadEnabledAsync(bool enabled) {
  if (enabled && !co_await LocalStorage::isPrivacyAgreementAcceptedAsync()) co_return;
  _uploadEnabled = enabled;
  co_await LocalStorage::saveExceptionMonitorUploadEnabledAsync(enabled);
  // Sends what gathered in the queue while the switch was off.
  if (enabled) co_await flushAsync();
}
