#pragma once

#include "toolkit/async/shared_task.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

// The application's lifecycle as the shell sees it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

QString appLifecycleStateName(AppLifecycleState state);

// Reacts to the lifecycle: saves on pause, and on exit (an exit request or
// the application going away, whichever comes first) runs the exit work
// once: the pause work, then the exit callback. Empty callbacks are skipped.
class LifecycleObserver : public QObject {
 public:
  using Callback = std::function<QCoro::Task<>()>;

  LifecycleObserver(Callback onPaused, Callback onExit, QObject* parent = nullptr);

  // Started, not awaited, each time the application becomes active.
  Callback onResumed;

  // Listens to the application's state and to its end.
  void observeApplication();

  void didChangeAppLifecycleState(AppLifecycleState state);
  // Always allows the exit, once the exit work is done.
  QCoro::Task<bool> didRequestAppExit();
  tk::SharedTask<void> _runExitAsync();

  // Waits at most this long for the exit work while the application quits.
  static constexpr int detachedWaitMs = 5000;

 private:
  QCoro::Task<> exitWorkAsync();
  void waitForExitWhileQuitting();

  Callback _onPaused;
  Callback _onExit;
  std::optional<tk::SharedTask<void>> _exitWork;
};
