/*
 * Shows the theme mode in a settings row and lets the user change it through a sheet. A tap
 * detaches _pickAsync(), which awaits the picker and hands a different mode to the callback. The
 * row does not adopt the choice itself: its texts change when setMode() is called.
 */
#include "pages/settings/theme_mode_tile.h"

#include "pages/settings/settings_sheet.h"
#include "toolkit/async/detach.h"

#include <QPointer>

namespace {

QString themeModeKey(AppThemeModeSetting mode) {
  return mode == AppThemeModeSetting::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

}  // namespace

ThemeModeTile::ThemeModeTile(bool narrow, AppThemeModeSetting mode, std::function<void(AppThemeModeSetting)> onChange,
                             QWidget* parent)
    : SettingsTile(QStringLiteral("主题模式"), QString(), narrow,
                   [this] { tk::detach(_pickAsync(), QStringLiteral("the theme picker")); }, parent),
      _mode(mode),
      _onChange(std::move(onChange)) {
  setObjectName(QStringLiteral("themeModeTile"));
  setMode(mode);
}

void ThemeModeTile::setMode(AppThemeModeSetting mode) {
  _mode = mode;
  setSubtitle(appThemeModeDescription(mode));
  setValue(appThemeModeLabel(mode));
}

QCoro::Task<> ThemeModeTile::_pickAsync() {
  QPointer<ThemeModeTile> self(this);
  const AppThemeModeSetting current = _mode;
  const std::optional<AppThemeModeSetting> chosen = co_await showThemeModePickerAsync(current);
  // The row may be destroyed while the sheet is open, so self is tested before the member
  // _onChange is touched; a dismissed sheet leaves chosen empty.
  if (self && chosen && *chosen != current) _onChange(*chosen);
}

QCoro::Task<std::optional<AppThemeModeSetting>> showThemeModePickerAsync(AppThemeModeSetting current) {
  std::vector<SettingsSheetOption> options;
  for (const AppThemeModeSetting mode : {AppThemeModeSetting::light, AppThemeModeSetting::dark}) {
    options.push_back({themeModeKey(mode), appThemeModeLabel(mode), appThemeModeDescription(mode), mode == current});
  }
  const std::optional<QString> key = co_await showSettingsSheetAsync(QStringLiteral("主题模式"), std::move(options));
  if (!key) co_return std::nullopt;
  // The sheet answers with an option's key, so themeModeKey() has to give the two modes different
  // strings.
  co_return *key == themeModeKey(AppThemeModeSetting::dark) ? AppThemeModeSetting::dark : AppThemeModeSetting::light;
}
