/*
 * Turns Qt's application signals into lifecycle states and runs the work that belongs to them.
 * Resume and pause start their callbacks without waiting, while the detached state and an exit
 * request both go through _runExitAsync, which keeps one shared task for the exit work. When the
 * application is about to quit, the observer also holds the thread in a local event loop until
 * that task ends or the time limit passes. The Qt signals arrive only after observeApplication was
 * called.
 */
#include "services/lifecycle_observer.h"

#include "services/diagnostics/memory_diagnostics.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/outcome.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTimer>

QString appLifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
      return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
      return QStringLiteral("hidden");
    case AppLifecycleState::paused:
      return QStringLiteral("paused");
    case AppLifecycleState::detached:
      return QStringLiteral("detached");
  }
  return {};
}

LifecycleObserver::LifecycleObserver(Callback onPaused, Callback onExit, QObject* parent)
    : QObject(parent), _onPaused(std::move(onPaused)), _onExit(std::move(onExit)) {}

void LifecycleObserver::observeApplication() {
  // Inactive is every loss of focus on a desktop, not a pause.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) didChangeAppLifecycleState(AppLifecycleState::resumed);
    if (state == Qt::ApplicationInactive) didChangeAppLifecycleState(AppLifecycleState::inactive);
    // Both count as a pause; nothing connected here sends the hidden state.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
      didChangeAppLifecycleState(AppLifecycleState::paused);
    }
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    didChangeAppLifecycleState(AppLifecycleState::detached);
    waitForExitWhileQuitting();
  });
}

void LifecycleObserver::didChangeAppLifecycleState(AppLifecycleState state) {
  const QString name = appLifecycleStateName(state);
  MemoryDiagnostics::log(QStringLiteral("app_lifecycle_") + name, {{"state", tk::toJson(name)}});
  if (state == AppLifecycleState::resumed && onResumed) {
    tk::detach(onResumed(), QStringLiteral("the work on resume"));
  } else if (state == AppLifecycleState::paused && _onPaused) {
    tk::detach(_onPaused(), QStringLiteral("saving on pause"));
  } else if (state == AppLifecycleState::detached) {
    _runExitAsync();
  }
}

QCoro::Task<bool> LifecycleObserver::didRequestAppExit() {
  const auto exited = co_await tk::awaitOutcome(_runExitAsync());
  // A failed exit work is reported, and the application still closes.
  if (!exited) tk::ErrorRouter::report(exited.error(), QStringLiteral("the exit work"));
  co_return true;
}

tk::SharedTask<void> LifecycleObserver::_runExitAsync() {
  // The first call starts the work. Later calls get the same task, finished or not, so they wait
  // for that run instead of starting another.
  if (!_exitWork) _exitWork.emplace(exitWorkAsync());
  return *_exitWork;
}

QCoro::Task<> LifecycleObserver::exitWorkAsync() {
  // Copies in the coroutine's frame, so the callables outlive each suspension even if the observer
  // is destroyed meanwhile.
  const Callback onPaused = _onPaused;
  const Callback onExit = _onExit;
  if (onPaused) co_await onPaused();
  if (onExit) co_await onExit();
}

void LifecycleObserver::waitForExitWhileQuitting() {
  const QFuture<void> done = _runExitAsync().future();
  if (done.isFinished()) return;
  // The main loop has ended: a local loop lets the exit work finish.
  QEventLoop loop;
  QFutureWatcher<void> watcher;
  // Connected before setFuture, so the signal cannot be missed.
  connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(done);
  // Caps the wait, so exit work that hangs cannot keep the application from quitting. The loop is
  // also the timer's context, so the timer cannot reach it after the return.
  QTimer::singleShot(detachedWaitMs, &loop, &QEventLoop::quit);
  if (!done.isFinished()) loop.exec();
}
