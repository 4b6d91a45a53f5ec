#pragma once

#include "models/app_theme_mode_setting.h"
#include "pages/settings/settings_tile.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// The row "主题模式": the current mode's description under the title and its
// label at the right. Tapping it opens the theme picker; a mode other than
// the current one goes to the change action.
class ThemeModeTile : public SettingsTile {
 public:
  ThemeModeTile(bool narrow, AppThemeModeSetting mode, std::function<void(AppThemeModeSetting)> onChange,
                QWidget* parent = nullptr);

  void setMode(AppThemeModeSetting mode);

 private:
  QCoro::Task<> _pickAsync();

  AppThemeModeSetting _mode;
  std::function<void(AppThemeModeSetting)> _onChange;
};

// The sheet with the light and the dark option; none when it is dismissed.
QCoro::Task<std::optional<AppThemeModeSetting>> showThemeModePickerAsync(AppThemeModeSetting current);
