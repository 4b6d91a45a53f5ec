/*
 * Holds the user's preferences in memory and moves them to and from LocalStorage. Registration
 * starts three independent loads, while the setters publish a choice and save it. Loads and the
 * pen cursor setter resume after a wait, so they take a witness of _life first and write nothing
 * once onClose has ended it. The open and back methods only switch the panel and the gesture it
 * edits.
 */
#include "controllers/settings_controller.h"

#include "middlewares/local_storage.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

void SettingsController::onInit() {
  tk::detach(_loadAppearanceSettingsAsync(), QStringLiteral("SettingsController._loadAppearanceSettingsAsync"));
  tk::detach(_loadPenCursorStyleAsync(), QStringLiteral("SettingsController._loadPenCursorStyleAsync"));
  tk::detach(_loadShortcutGestureSettingsAsync(),
             QStringLiteral("SettingsController._loadShortcutGestureSettingsAsync"));
}

// Loads still waiting for the store see their witness fail after this and leave the values alone.
void SettingsController::onClose() { _life.end(); }

QCoro::Task<> SettingsController::setAppThemeModeAsync(AppThemeModeSetting mode) {
  themeMode.set(mode);
  co_await LocalStorage::saveAppThemeModeAsync(mode);
}

QCoro::Task<> SettingsController::setPenCursorStyleAsync(PenCursorStyle style) {
  const tk::LifeGuard::Witness alive = _life.witness();
  // Each request takes the next number. If saves 1 and 2 overlap, save 1 finds the serial at 2
  // when it ends and does not publish its style.
  const int serial = ++_penCursorRequestSerial;
  co_await LocalStorage::savePenCursorStyleAsync(style);
  // The witness is tested first because the serial is itself a member of the controller.
  if (alive && serial == _penCursorRequestSerial) penCursorStyle.set(style);
}

QCoro::Task<> SettingsController::setShortcutGestureActionAsync(ShortcutGestureKind kind,
                                                                ShortcutGestureAction action) {
  // Only the action of this kind changes, but the settings are published and saved as a whole.
  const ShortcutGestureSettings settings = shortcutGestureSettings.value().copyWith(kind, action);
  shortcutGestureSettings.set(settings);
  co_await LocalStorage::saveShortcutGestureSettingsAsync(settings);
}

void SettingsController::openAbout() { panel.set(SettingsPanel::about); }

void SettingsController::openShortcutGestures() { panel.set(SettingsPanel::shortcutGestures); }

void SettingsController::openShortcutGestureAction(ShortcutGestureKind kind) {
  selectedShortcutGestureKind.set(kind);
  panel.set(SettingsPanel::shortcutGestureAction);
}

void SettingsController::backToSettings() {
  // The gesture is cleared while the action panel is still the open one, so its readers must
  // accept an empty kind.
  selectedShortcutGestureKind.set(std::nullopt);
  panel.set(SettingsPanel::settings);
}

void SettingsController::backToShortcutGestures() {
  selectedShortcutGestureKind.set(std::nullopt);
  panel.set(SettingsPanel::shortcutGestures);
}

QCoro::Task<> SettingsController::_loadAppearanceSettingsAsync() {
  const tk::LifeGuard::Witness alive = _life.witness();
  const AppThemeModeSetting mode = co_await LocalStorage::getAppThemeModeAsync();
  if (!alive) co_return;
  themeMode.set(mode);
  const bool invert = co_await LocalStorage::getCanvasAutoInvertInDarkModeAsync();
  if (alive) canvasAutoInvertInDarkMode.set(invert);
}

QCoro::Task<> SettingsController::_loadPenCursorStyleAsync() {
  const tk::LifeGuard::Witness alive = _life.witness();
  // The load reads the serial without raising it. A choice made meanwhile turns 0 into 1, and the
  // stored style is then dropped in favour of the user's.
  const int serial = _penCursorRequestSerial;
  const PenCursorStyle style = co_await LocalStorage::getPenCursorStyleAsync();
  if (alive && serial == _penCursorRequestSerial) penCursorStyle.set(style);
}

QCoro::Task<> SettingsController::_loadShortcutGestureSettingsAsync() {
  const tk::LifeGuard::Witness alive = _life.witness();
  const ShortcutGestureSettings settings = co_await LocalStorage::getShortcutGestureSettingsAsync();
  if (alive) shortcutGestureSettings.set(settings);
}

PenCursorStyle currentPenCursorStyle() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<SettingsController>()) return PenCursorStyle::pencil;
  return container.find<SettingsController>()->penCursorStyle.value();
}
