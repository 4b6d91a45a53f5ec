/*
 * Follows a start of the application through named stages and keeps its progress and any failure
 * in the preferences, where the next start finds them. initializeAsync loads what the previous run
 * left, beginAsync marks the start as active, and stageAsync records each step until a failure
 * makes it throw. A failure is stored, logged and shown on the failure screen, from where it can
 * be uploaded or cleared for a retry. When the first-frame timer fires without a failure,
 * completeAsync clears the marks, and uncaught errors go to the earlier handler from then on.
 */
#include "services/diagnostics/startup_diagnostics_service.h"

#include "services/diagnostics/crash_reporter_service.h"
#include "services/diagnostics/diagnostic_sanitizer.h"
#include "toolkit/async/detach.h"
#include "toolkit/storage/preferences.h"
#include "utils/app_engine.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"
#include "base/state_error.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// The active mark is set when a start begins or fails, the failed mark only when it fails;
// completeAsync and allowRetryAsync clear both. The stage, error and stack texts stay stored after
// that until they are overwritten.
const QString kActive = QStringLiteral("startup_diagnostics_active");
const QString kFailed = QStringLiteral("startup_diagnostics_failed");
const QString kStage = QStringLiteral("startup_diagnostics_stage");
const QString kError = QStringLiteral("startup_diagnostics_error");
const QString kStack = QStringLiteral("startup_diagnostics_stack");

// The progress of a start is written into the file, which a crash of the
// process keeps, without a flush to the disk each time (that cost more than
// most stages): the failure and the confirmation of the first frame are
// flushed, and take the progress to the disk with them.
constexpr auto kProgress = tk::Preferences::Durability::written;

StartupDiagnosticsService::FailureScreen& failureScreen() {
  static StartupDiagnosticsService::FailureScreen screen;
  return screen;
}

std::unique_ptr<StartupDiagnosticsService>& diagnosticsInstanceSlot() {
  static std::unique_ptr<StartupDiagnosticsService> slot;
  return slot;
}

}  // namespace

const QString StartupDiagnosticsService::initialStage = QStringLiteral("framework.binding_initialize");
const QString StartupDiagnosticsService::pausedMessage = QStringLiteral("启动已暂停，不再执行后续初始化");

StartupDiagnosticsService& StartupDiagnosticsService::instance() {
  auto& slot = diagnosticsInstanceSlot();
  if (!slot) slot.reset(new StartupDiagnosticsService());
  return *slot;
}

void StartupDiagnosticsService::resetInstance() { diagnosticsInstanceSlot().reset(); }

StartupDiagnosticsService::StartupDiagnosticsService() {
  _firstFrameConfirmation.setSingleShot(true);
  // The timer cannot wait for a coroutine, so the confirmation runs detached.
  _firstFrameConfirmation.callOnTimeout(
      [this] { tk::detach(completeAsync(), QStringLiteral("confirming the first frame")); });
}

StartupDiagnosticsService::~StartupDiagnosticsService() {
  // The installed handler captures this object, so it must be replaced before the object is gone.
  if (_handlersInstalled) tk::ErrorRouter::setHandler(std::move(_previousHandler));
}

QCoro::Task<> StartupDiagnosticsService::initializeAsync() {
  // resetInstance may destroy this object while the coroutine is suspended; the witness tells so,
  // and no member may be touched after a wait before it is checked.
  const tk::LifeGuard::Witness alive = _life.witness();
  try {
    _store = tk::Preferences::instance();
    _previousFailureRecorded = _store->getBool(kFailed).value_or(false);
    // Until the first stageAsync call the current stage is thus the one the previous run reached.
    if (const std::optional<QString> stage = _store->getString(kStage)) _currentStage = *stage;
    const QString marker = co_await AppPaths::windowsCrashMarkerFileAsync();
    if (!alive) co_return;
    _crashMarkerExists = QFileInfo::exists(marker);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("读取启动诊断状态失败：") + QString::fromUtf8(error.what()) + u'\n' +
                              StackTrace::current();
  }
}

QCoro::Task<> StartupDiagnosticsService::beginAsync() {
  // Tells persistFailureAsync that this start got past the gate.
  _begun = true;
  if (!_store) co_return;
  // With local copies the remaining writes need no member after a wait, when this object may
  // already be gone.
  const auto store = _store;
  const QString stage = _currentStage;
  co_await store->setBool(kActive, true, kProgress);
  co_await store->setString(kStage, stage, kProgress);
}

QCoro::Task<> StartupDiagnosticsService::stageAsync(QString name) {
  // Once a failure is recorded, the next stage call throws, which keeps the start from running on
  // behind the failure screen.
  if (_failedInRun) throw StateError(pausedMessage);
  _currentStage = name;
  _recordedStages.push_back(name);
  if (_store) {
    const auto store = _store;
    co_await store->setString(kStage, name, kProgress);
  }
}

// A value that cannot be read counts as absent, so the summary and the upload still work with
// damaged preferences.
std::optional<QString> StartupDiagnosticsService::storedText(const QString& key) const {
  if (!_store) return std::nullopt;
  try {
    return _store->getString(key);
  } catch (const tk::PreferencesError&) {
    return std::nullopt;
  }
}

// The first failure wins. The flag is set before the first wait, so a second error arriving during
// the writes returns at once and does not replace the cause.
QCoro::Task<> StartupDiagnosticsService::failAsync(std::exception_ptr error, QString stack) {
  if (_failedInRun) co_return;
  _failedInRun = true;
  _recordedError = error;
  _recordedStack = stack;
  const QString sanitizedError = DiagnosticSanitizer::sanitizeErrorMessage(tk::ErrorRouter::describe(error));
  const QString sanitizedStack = DiagnosticSanitizer::sanitizeStackTrace(stack);
  const tk::LifeGuard::Witness alive = _life.witness();
  co_await persistFailureAsync(sanitizedError, sanitizedStack);
  // The screen comes after the writes because summary reads the error and stack back from the
  // store.
  if (!alive) co_return;
  qDebug().noquote() << QStringLiteral("启动失败，stage=") + _currentStage + QStringLiteral("：") + sanitizedError + u'\n' +
                            sanitizedStack;
  showFailureScreen();
}

QCoro::Task<> StartupDiagnosticsService::persistFailureAsync(QString error, QString stack) {
  if (!_store) co_return;
  // Decided before the writes below. If the previous run failed with a stored error and the gate
  // throws before beginAsync, only the two marks are written again and the old error and stack
  // stay.
  const auto store = _store;
  // The gate stopping this start keeps the error and stack the previous run
  // recorded: that is the cause, the gate's only its consequence. A start
  // that passed the gate (on a crash marker) fails for a cause of its own.
  const bool keepStoredCause = _previousFailureRecorded && !_begun && storedText(kError).has_value();
  // The marks go first, so an interruption before the texts are written still leaves the failure
  // on record.
  co_await store->setBool(kActive, true);
  co_await store->setBool(kFailed, true);
  if (keepStoredCause) co_return;
  co_await store->setString(kError, error);
  co_await store->setString(kStack, stack);
}

void StartupDiagnosticsService::setFailureScreen(FailureScreen screen) { failureScreen() = std::move(screen); }

// Without an attached engine or a screen set beforehand the failure is recorded and logged but not
// shown.
void StartupDiagnosticsService::showFailureScreen() {
  if (AppEngine::isAttached() && failureScreen()) AppEngine::instance().setRootWidget(failureScreen()(*this));
}

void StartupDiagnosticsService::scheduleFirstFrameConfirmation() {
  // Calling this again while the timer runs starts the delay afresh.
  _firstFrameConfirmation.start(firstFrameConfirmationDelay);
}

QCoro::Task<> StartupDiagnosticsService::completeAsync() {
  if (_failedInRun || _firstFrameConfirmed) co_return;
  if (_store) {
    const auto store = _store;
    const tk::LifeGuard::Witness alive = _life.witness();
    co_await store->setBool(kActive, false);
    // The start succeeded: a failure recorded before is not a reason to stop
    // the next start at the gate.
    co_await store->setBool(kFailed, false);
    // A failure may have come in during the two writes; confirming the start then would hide it
    // and send later errors past the start-up handling.
    if (!alive || _failedInRun) co_return;
  }
  _previousFailureRecorded = false;
  _firstFrameConfirmed = true;
}

void StartupDiagnosticsService::installErrorHandlers() {
  // Installing twice would store this service's own handler as the previous one, and an error
  // after the first frame would then call itself without end.
  if (_handlersInstalled) return;
  _handlersInstalled = true;
  _previousHandler = tk::ErrorRouter::setHandler(
      [this](std::exception_ptr error, const QString& context) { handleUncaughtError(error, context); });
}

// Until the first frame is confirmed an uncaught error counts as a failure of the start and does
// not reach the previous handler. Afterwards it goes there, or to the log when there was none.
void StartupDiagnosticsService::handleUncaughtError(std::exception_ptr error, const QString& context) {
  if (!_firstFrameConfirmed) {
    qWarning("Uncaught error during start-up in %s: %s", qUtf8Printable(context),
             qUtf8Printable(DiagnosticSanitizer::sanitizeErrorMessage(tk::ErrorRouter::describe(error))));
    // The handler cannot wait, so the recording runs detached; the stack is taken here, at the
    // time of the report.
    tk::detach(failAsync(error, StackTrace::current()), QStringLiteral("recording the start-up failure"));
    return;
  }
  if (_previousHandler) {
    _previousHandler(error, context);
  } else {
    tk::ErrorRouter::logWarning(error, context);
  }
}

// Without a stored error the text says that the last start did not finish and the cause is not
// confirmed. The stage comes from memory, the error and stack from the store.
QString StartupDiagnosticsService::summary() const {
  const std::optional<QString> error = storedText(kError);
  const std::optional<QString> stack = storedText(kStack);
  return QStringLiteral("启动阶段：") + _currentStage + u'\n' +
         (error ? QStringLiteral("异常：") + *error : QStringLiteral("上次启动未完成，原因尚未确认。")) + u'\n' +
         (stack ? QStringLiteral("堆栈：") + *stack : QString());
}

QCoro::Task<> StartupDiagnosticsService::allowRetryAsync() {
  // The flags in memory are cleared before the store is looked at, so a retry is possible without
  // preferences too. The stored error and stack remain.
  _previousFailureRecorded = false;
  _failedInRun = false;
  if (!_store) co_return;
  const auto store = _store;
  co_await store->setBool(kActive, false);
  co_await store->setBool(kFailed, false);
}

// Gives an event id only for a failure recorded in this run. The texts and the stage are copied
// before the first wait, and no member is used after it.
QCoro::Task<std::optional<QString>> StartupDiagnosticsService::uploadAsync() {
  if (!_recordedError) co_return std::nullopt;
  // What goes out is what the screen shows: the stored, sanitised cause.
  const QString error =
      storedText(kError).value_or(DiagnosticSanitizer::sanitizeErrorMessage(tk::ErrorRouter::describe(_recordedError)));
  const QString stack = storedText(kStack).value_or(DiagnosticSanitizer::sanitizeStackTrace(_recordedStack));
  const QString stage = _currentStage;
  std::optional<QString> eventId;
  try {
    CrashReporterService& reporter = CrashReporterService::instance();
    // Must be read before initializeAsync, which may start the client; afterwards a client that
    // was already running could not be told from one started here, and would be closed too.
    const bool wasRunning = reporter.isInitialized();
    co_await reporter.initializeAsync(true);
    if (reporter.isInitialized()) {
      // A new StateError carries the sanitised text in place of the original exception, whose
      // message may hold unredacted data. The stage goes along as the operation.
      eventId = co_await reporter.captureExceptionAsync(std::make_exception_ptr(StateError(error)), stack,
                                                        QStringLiteral("startup_diagnostics"), stage);
      // Started only for this upload: one event, then it stops again.
      if (!wasRunning) CrashReporterService::instance().close();
    }
  } catch (const std::exception& failure) {
    qDebug().noquote() << QStringLiteral("启动诊断上传失败：") + QString::fromUtf8(failure.what()) + u'\n' +
                              StackTrace::current();
    // An exception after the capture, for instance while closing, also discards the id, so the
    // caller sees the upload as failed.
    eventId.reset();
  }
  co_return eventId;
}

QCoro::Task<> StartupDiagnosticsService::recordResourceReadAsync(QString, QString, QString, QString,
                                                                 std::optional<qint64>, std::optional<QString>,
                                                                 std::optional<qint64>) {
  co_return;
}
