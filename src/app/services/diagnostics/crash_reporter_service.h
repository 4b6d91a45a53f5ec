#pragma once

#include "toolkit/async/single_flight.h"
#include "toolkit/diagnostics/crash_reporter.h"
#include "toolkit/json/json.h"
#include "utils/package_info.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

// The application's one door to the crash-report client. The client runs
// only after the privacy terms were accepted and while the diagnostics
// upload is on (or, once, for the start-up failure the user chose to
// upload), and only with an endpoint configured. Every outgoing event is
// sanitised whole: its messages, frames, breadcrumbs, contexts, user and
// tags. Debug lines begin with "CrashReporterService:".
class CrashReporterService {
 public:
  static CrashReporterService& instance();
  // Closes the client and forgets the instance; the next instance() is new.
  static void resetInstance();

  // The endpoint: the build's setting, or VORAZO_CRASH_REPORT_ENDPOINT when
  // the environment sets it.
  static QString configuredEndpoint();

  QCoro::Task<> initializeAsync(bool forStartupDiagnostics = false);
  bool isInitialized() const { return _client != nullptr; }

  void recordBreadcrumb(const QString& message, const QString& category, const QString& route,
                        const tk::Json& data = tk::Json::object());
  // The event id when the endpoint took the event; nothing while the client
  // is not running or when the event did not arrive.
  QCoro::Task<std::optional<QString>> captureExceptionAsync(std::exception_ptr error, QString stackTrace,
                                                            std::optional<QString> module = std::nullopt,
                                                            std::optional<QString> operation = std::nullopt);
  QCoro::Task<> setUserIdAsync(std::optional<QString> userId);
  QCoro::Task<> clearUserAsync();
  QCoro::Task<> setUploadEnabledAsync(bool enabled);
  // Stops the client; a later initializeAsync starts it again.
  void close();

  tk::Json deviceContext() const { return _deviceMap; }

 private:
  CrashReporterService() = default;

  QCoro::Task<> _initializeOnceAsync(bool forStartupDiagnostics);
  QCoro::Task<> _collectDeviceInfoAsync();
  static QString _platformName();
  static tk::Json _sanitizeEvent(tk::Json event);
  static tk::Json _sanitizeBreadcrumbData(const tk::Json& data);
  void _configureScope();

  std::unique_ptr<tk::CrashReporter> _client;
  tk::SingleFlight<void> _initializing;
  QString _deviceId;
  std::optional<PackageInfo> _packageInfo;
  tk::Json _deviceMap = tk::Json::object();
};
