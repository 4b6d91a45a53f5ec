/*
 * Wraps the crash-report client: builds it, describes the device to it, and feeds it breadcrumbs,
 * exceptions and the user id. The existence of _client decides whether anything is reported;
 * without it the recording methods return early, and close() goes back to that state.
 * Initialization gathers the device id and package data first, then the device map, and creates
 * the client last. Events leave through _sanitizeEvent, which the client is given as its hook
 * before sending.
 */
#include "services/diagnostics/crash_reporter_service.h"

#include "middlewares/local_storage.h"
#include "services/diagnostics/device_info.h"
#include "services/diagnostics/diagnostic_sanitizer.h"
#include "toolkit/async/error_router.h"
#include "base/stack_trace.h"

#include <QDebug>

#include <stdexcept>

namespace {

std::unique_ptr<CrashReporterService>& reporterInstanceSlot() {
  static std::unique_ptr<CrashReporterService> slot;
  return slot;
}

// The "error_type" of errors that no module claims: the application's own.
const QString kApplicationErrorType = QStringLiteral("app");

tk::Json sanitized(const tk::Json& value, int maxLength) {
  return DiagnosticSanitizer::sanitizeJsonTexts(value, maxLength);
}

// The test matters because indexing a missing key would add an empty member to the event.
void sanitizeMember(tk::Json& object, const char* key, int maxLength) {
  if (object.contains(key)) object[key] = sanitized(object[key], maxLength);
}

}  // namespace

CrashReporterService& CrashReporterService::instance() {
  auto& slot = reporterInstanceSlot();
  if (!slot) slot.reset(new CrashReporterService());
  return *slot;
}

void CrashReporterService::resetInstance() { reporterInstanceSlot().reset(); }

// A non-empty environment variable wins over the build setting. Trimming comes last, so a variable
// of blanks alone gives an empty endpoint and thereby no client, not the build setting.
QString CrashReporterService::configuredEndpoint() {
  const QString fromEnvironment = qEnvironmentVariable("VORAZO_CRASH_REPORT_ENDPOINT");
  return (fromEnvironment.isEmpty() ? QStringLiteral(VORAZO_CRASH_REPORT_ENDPOINT) : fromEnvironment).trimmed();
}

QString CrashReporterService::_platformName() { return QStringLiteral("linux"); }

QCoro::Task<> CrashReporterService::initializeAsync(bool forStartupDiagnostics) {
  co_await _initializing.run([this, forStartupDiagnostics] { return _initializeOnceAsync(forStartupDiagnostics); });
}

// For start-up diagnostics neither the privacy terms nor the upload switch is consulted. Each
// early return below leaves _client unset, so a later call can try again from the beginning.
QCoro::Task<> CrashReporterService::_initializeOnceAsync(bool forStartupDiagnostics) {
  if (isInitialized()) co_return;
  if (!forStartupDiagnostics) {
    if (!co_await LocalStorage::isPrivacyAgreementAcceptedAsync()) {
      qDebug().noquote() << "CrashReporterService: initialization skipped because privacy agreement is not accepted";
      co_return;
    }
    if (!co_await LocalStorage::getExceptionMonitorUploadEnabledAsync()) {
      qDebug().noquote() << "CrashReporterService: initialization skipped because upload is disabled";
      co_return;
    }
  }
  // The order counts: _collectDeviceInfoAsync copies the id and the package data into the map. All
  // three run before the endpoint is looked at, so the map is filled even when no client is
  // created.
  _deviceId = co_await LocalStorage::ensureDeviceIdAsync();
  _packageInfo = PackageInfo::current();
  co_await _collectDeviceInfoAsync();
  const QString endpoint = configuredEndpoint();
  if (endpoint.isEmpty()) {
    qDebug().noquote() << "CrashReporterService: initialization skipped because DSN is empty";
    co_return;
  }
  tk::CrashReporterOptions options;
  options.endpoint = QUrl(endpoint);
  if (_packageInfo) {
    options.release = _packageInfo->packageName + u'@' + _packageInfo->version;
    options.distribution = _packageInfo->buildNumber;
  }
  options.maxBreadcrumbs = 100;
  options.beforeSend = &CrashReporterService::_sanitizeEvent;
  // Only a rejected option is absorbed here; any other exception reaches the caller.
  try {
    _client = std::make_unique<tk::CrashReporter>(std::move(options));
  } catch (const std::invalid_argument&) {
    // A build setting, not the user's doing: start-up goes on without reports.
    qDebug().noquote() << "CrashReporterService: initialization skipped because DSN is invalid";
    co_return;
  }
  _configureScope();
  qDebug().noquote() << "CrashReporterService: initialized";
}

// Needs an existing client, since _client is used without a test, and a filled _deviceMap. The
// values are handed over unsanitized; _sanitizeEvent treats tags and contexts when an event is
// sent.
void CrashReporterService::_configureScope() {
  _client->setTag(QStringLiteral("device_id"), _deviceId);
  if (_packageInfo) {
    _client->setTag(QStringLiteral("app_version"), _packageInfo->version);
    _client->setTag(QStringLiteral("build_number"), _packageInfo->buildNumber);
    _client->setTag(QStringLiteral("package_name"), _packageInfo->packageName);
  }
  _client->setContext(QStringLiteral("vorazo_device"), _deviceMap);
}

QCoro::Task<> CrashReporterService::_collectDeviceInfoAsync() {
  tk::Json map = {{"deviceId", tk::toJson(_deviceId)},
                  {"appVersion", tk::toJson(_packageInfo ? _packageInfo->version : QString())},
                  {"buildNumber", tk::toJson(_packageInfo ? _packageInfo->buildNumber : QString())},
                  {"platform", tk::toJson(_platformName())}};
  // If the query throws, the map keeps the four entries above and initialization carries on.
  try {
    const DeviceInfo device = DeviceInfo::query();
    map["deviceType"] = "desktop";
    map["manufacturer"] = tk::toJson(device.manufacturer);
    map["model"] = tk::toJson(device.productName);
    map["name"] = tk::toJson(device.computerName);
    map["product"] = tk::toJson(device.editionId);
    // Product P, version 1.2 and build 34 give "P 1.2 (build 34)".
    map["osVersion"] =
        tk::toJson(device.productName + u' ' + device.displayVersion + QStringLiteral(" (build ") + device.buildNumber + u')');
    map["numberOfCores"] = device.numberOfCores;
    map["systemMemoryInMegabytes"] = device.systemMemoryInMegabytes;
  } catch (const std::exception& error) {
    qDebug().noquote() << "CrashReporterService: 设备信息采集失败: " + QString::fromUtf8(error.what());
    qDebug().noquote() << StackTrace::current();
  }
  _deviceMap = map;
  // Nothing is awaited in this function, so this statement is what makes it a coroutine.
  co_return;
}

// Last pass over an event, needed because tags, the device context and exception texts reach the
// client unsanitized. Exception values and stack traces get a limit of 2000, breadcrumb texts 160
// and the rest 256. Members not named here pass through unchanged.
tk::Json CrashReporterService::_sanitizeEvent(tk::Json event) {
  if (event.contains("tags")) {
    // The value is bound by reference, so the assignment changes the tag inside the event.
    for (auto& [key, value] : event["tags"].items()) value = sanitized(value, 256);
  }
  for (auto& exception : event["exception"]["values"]) {
    sanitizeMember(exception, "value", 2000);
    sanitizeMember(exception, "type", 256);
    sanitizeMember(exception, "stacktrace", 2000);
  }
  sanitizeMember(event, "breadcrumbs", 160);
  sanitizeMember(event, "contexts", 256);
  sanitizeMember(event, "user", 256);
  return event;
}

// Keeps a flat object of numbers, booleans and sanitized strings; nulls, arrays and nested objects
// are left out. Input that is no object gives an empty one, which the caller can merge without a
// test. If two keys become equal by sanitizing, the later one replaces the earlier.
tk::Json CrashReporterService::_sanitizeBreadcrumbData(const tk::Json& data) {
  tk::Json result = tk::Json::object();
  if (!data.is_object()) return result;
  for (const auto& [key, value] : data.items()) {
    const QString sanitizedKey = DiagnosticSanitizer::sanitizeText(QString::fromStdString(key), 60);
    // A key of which sanitizing leaves nothing cannot name an entry, so its value goes too.
    if (sanitizedKey.isEmpty() || value.is_null()) continue;
    if (value.is_number() || value.is_boolean()) {
      result[sanitizedKey.toStdString()] = value;
    } else if (value.is_string()) {
      result[sanitizedKey.toStdString()] = tk::toJson(DiagnosticSanitizer::sanitizeText(tk::json::textForm(value), 160));
    }
  }
  return result;
}

void CrashReporterService::recordBreadcrumb(const QString& message, const QString& category, const QString& route,
                                            const tk::Json& data) {
  if (!_client) return;
  tk::CrashBreadcrumb breadcrumb;
  breadcrumb.message = DiagnosticSanitizer::sanitizeText(message, 120);
  breadcrumb.category = category;
  breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
  breadcrumb.data = {{"route", tk::toJson(DiagnosticSanitizer::sanitizeText(route, 120))}};
  // Merged after the route was set, so a "route" entry in the caller's data replaces the one from
  // the parameter.
  breadcrumb.data.update(_sanitizeBreadcrumbData(data));
  _client->addBreadcrumb(std::move(breadcrumb));
}

// Reports an error as fatal and gives the event id, or nothing when there is no client or the
// event was not delivered. Without a module the error type is "app"; an absent or empty operation
// adds no tag.
QCoro::Task<std::optional<QString>> CrashReporterService::captureExceptionAsync(std::exception_ptr error,
                                                                               QString stackTrace,
                                                                               std::optional<QString> module,
                                                                               std::optional<QString> operation) {
  if (!_client) {
    qDebug().noquote() << "CrashReporterService: capture skipped because SDK is not initialized";
    co_return std::nullopt;
  }
  const QString errorType = module.value_or(kApplicationErrorType);
  QMap<QString, QString> tags{{QStringLiteral("error_type"), errorType}, {QStringLiteral("fatal"), QStringLiteral("true")}};
  if (operation && !operation->isEmpty()) tags.insert(QStringLiteral("operation"), DiagnosticSanitizer::sanitizeText(*operation, 80));
  const std::optional<QString> eventId = co_await _client->captureException(
      StackTrace::typeName(error), tk::ErrorRouter::describe(error), stackTrace, tags, QStringLiteral("fatal"));
  qDebug().noquote() << QStringLiteral("CrashReporterService: captured event=%1 errorType=%2 fatal=true")
                            .arg(eventId.value_or(QStringLiteral("(not delivered)")), errorType);
  co_return eventId;
}

QCoro::Task<> CrashReporterService::setUserIdAsync(std::optional<QString> userId) {
  if (!_client) co_return;
  // An empty id is treated like none, so either of them clears the user.
  _client->setUser(userId && !userId->isEmpty() ? userId : std::nullopt);
}

QCoro::Task<> CrashReporterService::clearUserAsync() { co_await setUserIdAsync(std::nullopt); }

// Switching on goes through initializeAsync, whose ordinary path reads the stored upload switch,
// so the new setting has to be saved before this call; a stored "off" would leave the client
// uncreated.
QCoro::Task<> CrashReporterService::setUploadEnabledAsync(bool enabled) {
  if (enabled) {
    co_await initializeAsync();
  } else {
    close();
  }
}

// Only the client goes; the device id and the device map stay in their members.
void CrashReporterService::close() { _client.reset(); }
