/*
 * Builds the root window once, in the constructor, and from then on reacts to three things: a
 * theme change, a change in the update controller and the user's consent. The consent overlay and
 * the update dialog both cover the pages by disabling _framedNavigator, and both hand it back
 * through enablePagesWhenUncovered, which reads their two pointers. Consent runs as a coroutine
 * that stores the answer, lifts the overlay and then starts the diagnostics in sequence.
 */
#include "pages/my_app.h"

#include "app_bootstrap.h"
#include "controllers/app_update_controller.h"
#include "pages/app_update/app_update_dialog.h"
#include "controllers/settings_controller.h"
#include "middlewares/local_storage.h"
#include "pages/privacy_consent_overlay.h"
#include "pages/widgets/window_safe_area.h"
#include "base/app_navigator.h"
#include "routers/app_page.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "services/diagnostics/diagnostic_route_observer.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"

#include <QLocale>
#include <QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds kPageTransitionDuration{300};

void applyThemeMode(MyApp& app, AppThemeModeSetting mode) { AppTheme::apply(app, mode == AppThemeModeSetting::dark); }

// The theme of the settings controller, now and after every change; light
// without one.
void followThemeMode(MyApp& app) {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<SettingsController>()) {
    applyThemeMode(app, AppThemeModeSetting::light);
    return;
  }
  const std::shared_ptr<SettingsController> settings = container.find<SettingsController>();
  applyThemeMode(app, settings->effectiveThemeMode());
  // The lambda holds app by reference, so this observation must not outlive the window.
  tk::observe(&app, settings->themeMode, [&app](AppThemeModeSetting mode) { applyThemeMode(app, mode); });
}

}  // namespace

MyApp::MyApp(bool privacyAccepted, QWidget* parent)
    : QWidget(parent), _privacyAccepted(privacyAccepted), _overlayHost(new tk::OverlayHost(*this)) {
  setObjectName(QStringLiteral("myApp"));
  setWindowTitle(QStringLiteral("岚屿学册"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  followThemeMode(*this);
  // The transition, the observer and the root registration are all in place before "/" is pushed
  // below, so the first page opens under the same conditions as every later one.
  _navigator = new tk::Navigator(AppPage::routes(), tk::Container::instance());
  _navigator->setTransition(tk::SlideTransition(kPageTransitionDuration));
  _navigator->addObserver(&appRouteObserver());
  AppNavigator::setRootNavigator(_navigator);
  _framedNavigator = _buildWindowSafeArea(_navigator);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_framedNavigator);
  _navigator->pushNamed(QStringLiteral("/"));
  if (!_privacyAccepted) showConsentOverlay();
  followAppUpdate();
}

// The body runs before QWidget's destructor deletes the child widgets, so _navigator can still be
// used here. The root registration is cleared only if it still names this navigator; one set since
// by another window stays.
MyApp::~MyApp() {
  _navigator->removeObserver(&appRouteObserver());
  if (AppNavigator::_navigatorFor() == _navigator) AppNavigator::setRootNavigator(nullptr);
}

QWidget* MyApp::_buildWindowSafeArea(QWidget* child) {
  // Phones have their own top frame; this build runs on desktops only.
  return new WindowSafeArea(child, false, false, this);
}

void MyApp::showConsentOverlay() {
  _consentOverlay = new PrivacyConsentOverlay([this] { return _acceptPrivacyAsync(); });
  // Keys too: nothing beneath the overlay takes the focus meanwhile.
  _framedNavigator->setEnabled(false);
  _overlayHost->insert(_consentOverlay);
  _consentOverlay->setFocus();
}

void MyApp::removeConsentOverlay() {
  if (_consentOverlay) _overlayHost->remove(_consentOverlay);
  // Cleared before the pages are enabled, because enablePagesWhenUncovered reads this pointer and
  // would otherwise keep them disabled.
  _consentOverlay = nullptr;
  enablePagesWhenUncovered();
}

// Either cover alone keeps the pages disabled. If the terms are accepted while the update dialog
// is open, the first half is true and the second false, so the pages wait until the dialog goes
// too.
void MyApp::enablePagesWhenUncovered() { _framedNavigator->setEnabled(!_consentOverlay && !_updateDialog); }

void MyApp::followAppUpdate() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<AppUpdateController>()) return;
  _appUpdateChanges = container.find<AppUpdateController>()->changed().connect([this] { showUpdateDialogWhenAsked(); });
  // The subscription reports only changes to come; this call picks up a request that already
  // stands.
  showUpdateDialogWhenAsked();
}

void MyApp::showUpdateDialogWhenAsked() {
  const std::shared_ptr<AppUpdateController> controller = tk::Container::instance().find<AppUpdateController>();
  const bool wanted = controller->shouldShowUpdateDialog();
  // The controller may signal for other changes too. Comparing wish and state keeps a repeated
  // signal from stacking a second dialog, and past this line an unwanted dialog is known to exist.
  if (wanted == static_cast<bool>(_updateDialog)) return;
  if (wanted) {
    _updateDialog = new AppUpdateDialog(controller);
    _framedNavigator->setEnabled(false);
    _overlayHost->insert(_updateDialog);
    _updateDialog->setFocus();
    return;
  }
  _overlayHost->remove(_updateDialog);
  _updateDialog = nullptr;
  enablePagesWhenUncovered();
}

// The window may be destroyed while the consent is being saved, hence the check of self before any
// member is touched. After the overlay is removed only singletons and static functions are used,
// so the later awaits need no such check. If saving throws, nothing below runs and the overlay
// stays.
QCoro::Task<> MyApp::_acceptPrivacyAsync() {
  QPointer<MyApp> self(this);
  co_await LocalStorage::savePrivacyAgreementAcceptedAsync();
  if (!self) co_return;
  _privacyAccepted = true;
  removeConsentOverlay();
  co_await ClientExceptionMonitorService::instance().initializeAsync();
  co_await CrashReporterService::instance().initializeAsync();
  co_await MemoryDiagnostics::initializeAsync();
  MemoryDiagnostics::log(QStringLiteral("privacy_accept.diagnostics_ready"));
  co_await AppBootstrap::_reportPendingWindowsCrashAsync();
  // Detached, so the update check below does not wait for the report to finish.
  tk::detach(ClientExceptionMonitorService::instance().recordAppLaunchAsync(QStringLiteral("privacy_accept")),
             QStringLiteral("the privacy_accept launch report"));
  AppBootstrap::checkUpdateOnLaunch();
}
