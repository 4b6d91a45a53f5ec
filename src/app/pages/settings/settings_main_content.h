#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class SettingsController;
class SettingsTile;
class ThemeModeTile;

// The main settings panel: the appearance, basic and feature sections under
// the header "设置".
class SettingsMainContent : public QWidget {
 public:
  // What the page does for the rows that lead elsewhere.
  struct Actions {
    std::function<void()> back;
    std::function<void()> showUserAgreement;
    std::function<void()> showPrivacyPolicy;
    std::function<void()> checkForUpdates;
  };

  SettingsMainContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller, Actions actions,
                      QWidget* parent = nullptr);

 private:
  QWidget* appearanceSection(bool narrow);
  QWidget* basicSection(bool narrow, const Actions& actions);
  QWidget* featureSection(bool narrow);

  std::shared_ptr<SettingsController> _controller;
};
