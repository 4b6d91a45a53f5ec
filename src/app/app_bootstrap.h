#pragma once

#include "toolkit/ui/engine.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class LifecycleObserver;

// The application's start: a gate that stops when the previous start failed
// for a reason nobody confirmed, then the start-up stages in their fixed
// order, each recorded before it runs, and the root screen. Until the first
// frame is confirmed an uncaught error ends start-up on the failure screen;
// after it, errors go to the crash reporter and the application runs on.
class AppBootstrap {
 public:
  static const QString previousStartUnconfirmedMessage;

  // The process entry of the library: returns at once, start-up goes on on
  // the event loop.
  static void main(tk::Engine& engine);
  // The whole start, which main() leaves running.
  static QCoro::Task<> _bodyAsync();
  static QCoro::Task<> _bootstrapAppAsync();
  static QCoro::Task<> _configureWindowsCrashDiagnosticsAsync();
  // Sends and then deletes a crash marker the previous run left.
  static QCoro::Task<> _reportPendingWindowsCrashAsync();
  static QCoro::Task<> _configureSystemUiModeAsync();

  // The consent flag as start-up read it.
  static bool privacyAccepted();
  // Starts the update controller's launch check, when one is registered.
  static void checkUpdateOnLaunch();
  // Null until the root screen is shown.
  static LifecycleObserver* lifecycleObserver();
  // The pause hook and the first half of the exit work: the open
  // workspace's pending edits and its view.
  static QCoro::Task<> saveOpenWorkspaceAsync();
  // The sync controller's flush of every pending change and its silent
  // recovery, each time the application becomes active.
  static QCoro::Task<> resumeSyncAsync();

 private:
  static void installZoneHandler();
  static QCoro::Task<> _configureWebViewEnvironmentAsync();
  static void showRootScreen();
};
