/*
 * Brings the application from its entry point to the first frame and sets up its resume and exit
 * work. main attaches the engine and the error handler, then leaves _bodyAsync running, which
 * checks how the previous start ended and awaits _bootstrapAppAsync. The stages there run strictly
 * one after another, since later ones use what earlier ones opened or registered; work the first
 * screen can do without is detached. An exception that leaves a stage ends in failAsync. The
 * consent flag, read midway, decides which reporting services start, and showRootScreen creates
 * the lifecycle observer that later saves, flushes and closes the database.
 */
#include "app_bootstrap.h"

#include "controllers/app_update_controller.h"
#include "controllers/document_controller.h"
#include "controllers/global_controller.h"
#include "controllers/settings_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "controllers/sync_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "controllers/user_hepler.h"
#include "database/db_helper.h"
#include "import_export/import_export_makers.h"
#include "import_export/study_set_import_debris_cleanup.h"
#include "api/backup_api_impl.h"
#include "services/study_set_cloud_backup_service_impl.h"
#include "middlewares/local_storage.h"
#include "pages/command/command_edit_page.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/my_app.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "services/diagnostics/performance_trace.h"
#include "services/diagnostics/startup_diagnostics_service.h"
#include "services/document_delete_cleanup_service.h"
#include "services/import/main_window_file_drop.h"
#include "services/import/windows_pdf_drop_service.h"
#include "services/lifecycle_observer.h"
#include "services/study_set_folder_debris_cleanup.h"
#include "services/study_set_resource_migration_service.h"
#include "services/sync/deferred_sync_queue.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_staging_cleanup_service.h"
#include "services/sync/sync_timing.h"
#include "theme/app_fonts.h"
#include "toolkit/async/detach.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/di/container.h"
#include "utils/app_engine.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"
#include "base/state_error.h"

#include <QDebug>
#include <QFile>

#include <memory>

namespace {

// False until the privacy.read stage, the only place that writes it. Stages before that one must
// not rely on it, and consent given later in the run does not reach it.
bool gPrivacyAccepted = false;
// Owns the observer. lifecycleObserver() hands out a plain pointer, which would dangle if
// showRootScreen ran again and replaced the object.
std::unique_ptr<LifecycleObserver> gLifecycleObserver;

StartupDiagnosticsService& diagnostics() { return StartupDiagnosticsService::instance(); }

// Awaited before the stage's work, so the name is recorded before anything in that stage can fail.
// The name is a reference: callers await the call in the same statement, which keeps their
// temporary alive; a detached call would leave it dangling.
QCoro::Task<> stage(const QString& name) {
  PerformanceTrace::mark(QStringLiteral("startup.stage.") + name);
  co_await diagnostics().stageAsync(name);
}

QString describe(const std::exception_ptr& error) { return tk::ErrorRouter::describe(error); }

}  // namespace

const QString AppBootstrap::previousStartUnconfirmedMessage = QStringLiteral("上次启动未完成，退出原因未确认");

bool AppBootstrap::privacyAccepted() { return gPrivacyAccepted; }

void AppBootstrap::checkUpdateOnLaunch() {
  if (const auto controller = registeredController<AppUpdateController>()) {
    tk::detach(controller->checkUpdateOnLaunchAsync(), QStringLiteral("the launch update check"));
  }
}

LifecycleObserver* AppBootstrap::lifecycleObserver() { return gLifecycleObserver.get(); }

void AppBootstrap::main(tk::Engine& engine) {
  AppFonts::preferSimplifiedHanInApplicationFont();
  // Has to come before the body starts, which takes the messenger, the frame callbacks and the
  // root widget's engine from AppEngine.
  AppEngine::attach(&engine);
  // Comes before _bodyAsync, whose first step installs start-up's own handlers: they pass errors
  // on to this one, so it must already be in place.
  installZoneHandler();
  tk::detach(_bodyAsync(), QStringLiteral("start-up"));
}

// What start-up's own handler passes on once the first frame is confirmed.
void AppBootstrap::installZoneHandler() {
  tk::ErrorRouter::setHandler([](std::exception_ptr error, const QString& context) {
    tk::ErrorRouter::logWarning(error, context);
    // The handler itself is synchronous, so the report is detached. The warning is written first
    // and does not depend on the report's outcome.
    tk::detach(CrashReporterService::instance().captureExceptionAsync(error, StackTrace::current()),
               QStringLiteral("reporting an uncaught error"));
  });
}

QCoro::Task<> AppBootstrap::_bodyAsync() {
  diagnostics().installErrorHandlers();
  // A catch block may not contain co_await, so the exception is kept here and failAsync awaited
  // after the block. Other methods below keep theirs in the same way.
  std::exception_ptr failure;
  try {
    co_await diagnostics().initializeAsync();
    // Start-up stops here only if a failure was recorded, no crash marker accounts for it and this
    // run has not failed itself. A recorded failure with a marker goes on, so the marker can still
    // be reported. The stop comes before beginAsync, so this start is not begun.
    if (diagnostics().previousFailureRecorded() && !diagnostics().crashMarkerExists() &&
        !diagnostics().hasFailedInRun()) {
      co_await diagnostics().failAsync(std::make_exception_ptr(StateError(previousStartUnconfirmedMessage)),
                                       StackTrace::current());
      co_return;
    }
    co_await diagnostics().beginAsync();
    co_await _bootstrapAppAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_await diagnostics().failAsync(failure, StackTrace::current());
}

QCoro::Task<> AppBootstrap::_bootstrapAppAsync() {
  co_await stage(QStringLiteral("framework.ready"));
  PerformanceTrace::attach();
  MemoryDiagnostics::log(QStringLiteral("bootstrap.framework_ready"));
  // Done before the database opens, so the native side has been given the marker's path before the
  // larger stages run.
  co_await _configureWindowsCrashDiagnosticsAsync();

  co_await stage(QStringLiteral("database.open_and_upgrade"));
  co_await DBHelper::instance().database();
  // Set as soon as the database is open, so that changes recorded by the later stages go to this
  // queue.
  SyncChangeRecorder::setSink(std::make_shared<DeferredSyncQueue>(StudySetSyncService::shared()));

  co_await stage(QStringLiteral("preferences.text_style"));
  co_await TextStylePreferenceController::ensureRegistered()->initializeAsync();

  co_await stage(QStringLiteral("study_sets.resource_migration"));
  // Before the migration and the library read the sets' folders: an import
  // killed after its rows committed has its files still to move into place.
  co_await StudySetImportDebrisCleanup::finishInterruptedImportsAsync();
  co_await StudySetResourceMigrationService::migrateAllAsync();
  MemoryDiagnostics::log(QStringLiteral("bootstrap.database_ready"));

  co_await stage(QStringLiteral("privacy.read"));
  gPrivacyAccepted = co_await LocalStorage::isPrivacyAgreementAcceptedAsync();

  // Without consent none of these services is initialised, and a crash marker is neither sent nor
  // deleted: it stays for a later start with consent.
  if (gPrivacyAccepted) {
    co_await stage(QStringLiteral("diagnostics.crash_reporter_initialize"));
    co_await CrashReporterService::instance().initializeAsync();

    co_await stage(QStringLiteral("diagnostics.memory_initialize"));
    co_await MemoryDiagnostics::initializeAsync();
    MemoryDiagnostics::log(QStringLiteral("bootstrap.diagnostics_ready"));
    co_await ClientExceptionMonitorService::instance().initializeAsync();
    // Needs the exception monitor, initialised just above, since the marker is handed to it.
    co_await _reportPendingWindowsCrashAsync();
  }

  co_await stage(QStringLiteral("controllers.global"));
  tk::Container::instance().put(std::make_shared<GlobalController>());
  tk::Container::instance().put(std::make_shared<SettingsController>(), true);
  tk::Container::instance().put(std::make_shared<StrokePredictionController>(), true);
  ImportExportMakers::registerAll();
  // Registered under the interface type, so it is looked up as BackupApi and not as BackupApiImpl.
  tk::Container::instance().put<BackupApi>(std::make_shared<BackupApiImpl>(), true);
  StudySetCloudBackupServiceImpl::registerMaker();
  tk::Container::instance().put(std::make_shared<AppUpdateController>(), true)->onInit();
  MemoryDiagnostics::log(QStringLiteral("bootstrap.global_controllers_ready"));
  // Must follow the registration of GlobalController, which it looks up to store the environment
  // in.
  co_await _configureWebViewEnvironmentAsync();
  MemoryDiagnostics::log(QStringLiteral("bootstrap.webview_environment_ready"));

  co_await stage(QStringLiteral("system_ui.configure"));
  co_await _configureSystemUiModeAsync();

  co_await stage(QStringLiteral("controllers.user_restore"));
  co_await UserHepler::initAsync(gPrivacyAccepted);
  MemoryDiagnostics::log(QStringLiteral("bootstrap.user_controllers_ready"));
  // Before the study list first shows: a set whose download the last run
  // did not finish would show as syncing until it is opened.
  co_await StudySetSyncService::instance().settleUnfinishedCloudDownloadsAsync();
  tk::detach(SyncStagingCleanupService::cleanupOrphanedResourcesOnStartupAsync(),
             QStringLiteral("the clean-up of orphaned sync staging copies"));
  if (gPrivacyAccepted) {
    tk::detach(ClientExceptionMonitorService::instance().recordAppLaunchAsync(QStringLiteral("startup")),
               QStringLiteral("the startup launch report"));
  }
  // Asked only after UserHepler::initAsync has finished the user_restore stage. The push is
  // detached, so home does not wait for the network.
  if (AuthController::isSignedIn()) {
    tk::detach(StudySetSyncService::instance().flushAllPendingChangesSilentlyAsync(),
               QStringLiteral("the push of the sync journals left by the last run"));
  }
  // Once the next frame is drawn: its disk work on the workers would share
  // the core with the first frame of home, which does not need it.
  AppEngine::instance().afterNextFrame([] {
    tk::detach(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync(),
               QStringLiteral("the clean-up of deletion backups"));
    tk::detach(StudySetFolderDebrisCleanup::cleanupOnStartupAsync(CommandEditPage::protectedResourcePaths),
               QStringLiteral("the clean-up of unfinished copies and orphaned page files"));
    // finishInterruptedImportsAsync was awaited in an earlier stage, so imports whose rows had
    // committed are dealt with before leftovers are removed.
    tk::detach(StudySetImportDebrisCleanup::removeLeftoversAsync(),
               QStringLiteral("the clean-up of interrupted package imports"));
  });
  MemoryDiagnostics::log(QStringLiteral("bootstrap.before_run_app"));

  // An error handler may have recorded a failure meanwhile: its screen stays.
  if (diagnostics().hasFailedInRun()) co_return;
  co_await stage(QStringLiteral("home.first_frame"));
  showRootScreen();
}

void AppBootstrap::showRootScreen() {
  tk::Engine& engine = AppEngine::instance();
  auto* root = new MyApp(gPrivacyAccepted);
  // The root goes to the engine first, then the drop service is initialised, and only then is file
  // drop installed, which takes both.
  engine.setRootWidget(root);
  WindowsPdfDropService::instance().initialize();
  MainWindowFileDrop::install(*root, WindowsPdfDropService::instance());
  // The two arguments are the halves of the exit work: first the open workspace is saved, then the
  // lambda flushes what is left. Closing the database comes last in the lambda, so that whatever
  // the steps before it still write has landed.
  gLifecycleObserver = std::make_unique<LifecycleObserver>(
      saveOpenWorkspaceAsync, []() -> QCoro::Task<> {
        // Asked first, so that exit does not make ensureRegistered set up a controller merely to
        // flush it.
        if (tk::Container::instance().isRegistered<TextStylePreferenceController>())
          co_await TextStylePreferenceController::ensureRegistered()->flushPendingSaveAsync();
        // The scaled exitFlushBound is passed as the limit for this flush, as the application is
        // waiting to close.
        co_await SyncChangeRecorder::flushQueuedChangesAsync(
            SyncTiming::current().scaled(SyncTiming::current().exitFlushBound));
        co_await DBHelper::instance().closeForExit();
      });
  // Set before observeApplication, so that the first activation the observer sees already finds
  // the hook.
  gLifecycleObserver->onResumed = resumeSyncAsync;
  gLifecycleObserver->observeApplication();
  // Reads the global when exit is requested and does not check it for null, so the handler may
  // only be set once the observer exists.
  engine.setExitRequestHandler([] { return gLifecycleObserver->didRequestAppExit(); });
  engine.afterNextFrame([] {
    PerformanceTrace::mark(QStringLiteral("startup.first_frame"));
    // Called after the frame that follows setting the root. Until the confirmation takes place, an
    // uncaught error still counts as a failed start.
    diagnostics().scheduleFirstFrameConfirmation();
    if (gPrivacyAccepted) checkUpdateOnLaunch();
  });
}

// Not awaited one after the other: the recovery does not wait for the
// flush.
QCoro::Task<> AppBootstrap::resumeSyncAsync() {
  // Does nothing when no sync controller is registered, as can be the case if the application
  // becomes active without one.
  if (const auto sync = registeredController<SyncController>()) {
    tk::detach(sync->flushAllPendingChangesAsync(), QStringLiteral("the pending sync changes on resume"));
    tk::detach(sync->recoverFailedSyncsSilentlyAsync(), QStringLiteral("the failed-sync recovery on resume"));
  }
  // With no co_await in the body, this statement is what makes the function a coroutine.
  co_return;
}

QCoro::Task<> AppBootstrap::saveOpenWorkspaceAsync() {
  // Strokes and edits still on their way to the database land before it
  // closes on exit.
  if (const auto commands = registeredController<CommandManager>()) co_await commands->waitForPendingCommandsAsync();
  // Follows the wait for pending commands, so the view is saved after the edits. Each step is
  // skipped when its controller is not registered.
  if (const auto documents = registeredController<DocumentController>()) co_await documents->saveCurrentViewStateAsync();
}

QCoro::Task<> AppBootstrap::_configureWindowsCrashDiagnosticsAsync() {
  // Outside the try: failing to get the path propagates and ends start-up, while a failed
  // configure call is only logged and start-up goes on.
  const QString marker = co_await AppPaths::windowsCrashMarkerFileAsync();
  std::exception_ptr failure;
  try {
    const tk::MethodChannel channel(QStringLiteral("vorazo/crash_diagnostics"), AppEngine::instance().messenger());
    co_await channel.invokeMethod(QStringLiteral("configure"), tk::ChannelMap{{"path", marker}});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << QStringLiteral("配置 Windows 崩溃诊断失败: ") + describe(failure) + u'\n' +
                              StackTrace::current();
  }
}

QCoro::Task<> AppBootstrap::_reportPendingWindowsCrashAsync() {
  const QString path = co_await AppPaths::windowsCrashMarkerFileAsync();
  // The usual case: no marker, nothing to report.
  if (!QFile::exists(path)) co_return;
  std::exception_ptr failure;
  try {
    QFile marker(path);
    if (!marker.open(QIODevice::ReadOnly)) throw std::runtime_error(marker.errorString().toStdString());
    const QString text = QString::fromUtf8(marker.readAll());
    // Closed before the removal below, because Windows does not delete a file that Qt still holds
    // open.
    marker.close();
    // The marker is deleted only when the monitor returns true. On false or an exception the file
    // stays, and the next start with consent tries again.
    if (co_await ClientExceptionMonitorService::instance().recordNativeCrashMarkerAsync(text)) {
      // A marker left behind would be reported a second time, so a failed removal is raised and
      // ends up in the log.
      if (!QFile::remove(path)) throw std::runtime_error("the crash marker cannot be deleted");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << QStringLiteral("读取 Windows 崩溃标记失败: ") + describe(failure) + u'\n' +
                              StackTrace::current();
  }
}

QCoro::Task<> AppBootstrap::_configureWebViewEnvironmentAsync() {
  std::exception_ptr failure;
  try {
    const std::optional<QString> runtime = WebViewEnvironment::availableRuntimeVersion();
    // A missing runtime is no failure: it is logged, webViewEnvironment stays as it was, and
    // start-up continues.
    if (!runtime) {
      qDebug().noquote() << QStringLiteral("未检测到可用的 WebView2 Runtime");
      co_return;
    }
    const QString folder = co_await AppPaths::webViewUserDataDirectoryAsync();
    // The folder is awaited first and the environment assigned in one step, so an exception on the
    // way leaves no half-filled value.
    tk::Container::instance().find<GlobalController>()->webViewEnvironment = WebViewEnvironment{*runtime, folder};
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  qDebug().noquote() << QStringLiteral("Windows WebView2 环境初始化失败: ") + describe(failure) + u'\n' +
                            StackTrace::current();
  // The exception monitor is initialised only with consent, so the breadcrumb is held to the same
  // condition. The failure does not leave this method.
  if (gPrivacyAccepted) {
    ClientExceptionMonitorService::instance().recordBreadcrumb(QStringLiteral("webview_environment_init_failed"),
                                                               QStringLiteral("webview"), QStringLiteral("startup"));
  }
}

// Finishes at once, yet the system_ui.configure stage that awaits it is recorded like the others.
QCoro::Task<> AppBootstrap::_configureSystemUiModeAsync() {
  // System bars belong to phones and tablets; a desktop window has none to
  // show or hide, and is never made full-screen for them.
  co_return;
}
