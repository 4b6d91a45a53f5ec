#pragma once

#include "toolkit/async/error_router.h"
#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class Preferences;
}
class QWidget;

// Records start-up in the preferences store so that a start that failed is
// seen at the next launch, decides which uncaught errors stop start-up (all
// of them until the first frame is confirmed) and replaces the screen with
// the failure screen when one does. A confirmed start clears the recorded
// failure. When the previous-failure gate stops a start, the error and stack
// that the earlier run recorded stay, so the real cause is not lost; a
// failure after start-up began records its own.
class StartupDiagnosticsService {
 public:
  static constexpr std::chrono::milliseconds firstFrameConfirmationDelay{5000};
  // The stage while the toolkit binding is being initialised.
  static const QString initialStage;
  static const QString pausedMessage;

  static StartupDiagnosticsService& instance();
  // The screen shown in place of the root once start-up fails; the failure
  // page installs itself as the library loads.
  using FailureScreen = std::function<QWidget*(StartupDiagnosticsService& service)>;
  static void setFailureScreen(FailureScreen screen);
  // Puts back the error handler it replaced and forgets the instance.
  static void resetInstance();

  ~StartupDiagnosticsService();

  QCoro::Task<> initializeAsync();
  QCoro::Task<> beginAsync();
  // Raises StateError "启动已暂停，不再执行后续初始化" once a failure is recorded.
  QCoro::Task<> stageAsync(QString name);
  QCoro::Task<> failAsync(std::exception_ptr error, QString stack);
  // Confirms the first frame after firstFrameConfirmationDelay; a service
  // destroyed before then confirms nothing and leaves nothing waiting.
  void scheduleFirstFrameConfirmation();
  QCoro::Task<> completeAsync();
  // Puts the start-up handler in front of tk::ErrorRouter's; once the
  // first frame is confirmed it passes every error on to the one before.
  void installErrorHandlers();
  QString summary() const;
  QCoro::Task<> allowRetryAsync();
  // The crash reporter's event id, or nothing when nothing was delivered.
  QCoro::Task<std::optional<QString>> uploadAsync();
  QCoro::Task<> recordResourceReadAsync(QString operation, QString status, QString studySetKey, QString table,
                                        std::optional<qint64> elapsedMs = std::nullopt,
                                        std::optional<QString> errorType = std::nullopt,
                                        std::optional<qint64> rowCount = std::nullopt);

  bool isFirstFrameConfirmed() const { return _firstFrameConfirmed; }
  bool hasFailedInRun() const { return _failedInRun; }
  bool previousFailureRecorded() const { return _previousFailureRecorded; }
  bool crashMarkerExists() const { return _crashMarkerExists; }
  const QString& currentStage() const { return _currentStage; }
  // The stages this run has entered, in order.
  const QStringList& recordedStages() const { return _recordedStages; }

 private:
  StartupDiagnosticsService();

  void handleUncaughtError(std::exception_ptr error, const QString& context);
  QCoro::Task<> persistFailureAsync(QString error, QString stack);
  void showFailureScreen();
  std::optional<QString> storedText(const QString& key) const;

  std::shared_ptr<tk::Preferences> _store;
  bool _firstFrameConfirmed = false;
  bool _failedInRun = false;
  bool _previousFailureRecorded = false;
  bool _crashMarkerExists = false;
  bool _begun = false;
  QString _currentStage = initialStage;
  QStringList _recordedStages;
  std::exception_ptr _recordedError;
  QString _recordedStack;
  bool _handlersInstalled = false;
  tk::ErrorRouter::Handler _previousHandler;
  QTimer _firstFrameConfirmation;
  tk::LifeGuard _life;
};
