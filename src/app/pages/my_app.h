#pragma once

#include "toolkit/nav/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "pages/privacy_consent_overlay.h"

// The root screen: the themed shell around the root navigator, which opens
// "/" first, with the privacy-consent overlay above every page until the
// user accepts. Accepting stores the consent and starts what waited for it.
class MyApp : public QWidget {
 public:
  explicit MyApp(bool privacyAccepted, QWidget* parent = nullptr);
  ~MyApp() override;

  bool privacyAccepted() const { return _privacyAccepted; }
  tk::Navigator* navigator() const { return _navigator; }
  // Null once the terms are accepted.
  PrivacyConsentOverlay* consentOverlay() const { return _consentOverlay; }

  QCoro::Task<> _acceptPrivacyAsync();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildWindowSafeArea(QWidget* child);
  void showConsentOverlay();
  void removeConsentOverlay();

  bool _privacyAccepted;
  tk::Navigator* _navigator;
  QWidget* _framedNavigator;
  QPointer<PrivacyConsentOverlay> _consentOverlay;
};
