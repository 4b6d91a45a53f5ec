#pragma once

#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "pages/app_update/app_update_dialog.h"
#include "pages/privacy_consent_overlay.h"
#include "toolkit/rx/subscription.h"

// The root screen: the themed shell around the root navigator, which opens
// "/" first and slides pages in from the right, under the window's overlay
// host (notices and dialogs), where the privacy-consent overlay lies above
// every page until the user accepts. Accepting stores the consent and starts what waited for it.
// The update dialog lies above the pages whenever the update controller asks
// for it.
class MyApp : public QWidget {
 public:
  explicit MyApp(bool privacyAccepted, QWidget* parent = nullptr);
  ~MyApp() override;

  bool privacyAccepted() const { return _privacyAccepted; }
  tk::Navigator* navigator() const { return _navigator; }
  tk::OverlayHost* overlayHost() const { return _overlayHost; }
  // Null once the terms are accepted.
  PrivacyConsentOverlay* consentOverlay() const { return _consentOverlay; }
  // Null while the update controller shows nothing.
  AppUpdateDialog* updateDialog() const { return _updateDialog; }

  QCoro::Task<> _acceptPrivacyAsync();

 private:
  QWidget* _buildWindowSafeArea(QWidget* child);
  void showConsentOverlay();
  void removeConsentOverlay();
  void followAppUpdate();
  void showUpdateDialogWhenAsked();
  void enablePagesWhenUncovered();

  bool _privacyAccepted;
  tk::OverlayHost* _overlayHost;
  tk::Navigator* _navigator;
  QWidget* _framedNavigator;
  QPointer<PrivacyConsentOverlay> _consentOverlay;
  QPointer<AppUpdateDialog> _updateDialog;
  tk::Subscription _appUpdateChanges;
};
