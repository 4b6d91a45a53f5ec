#include "controllers/settings_controller.h"

#include "middlewares/local_storage.h"
#include "toolkit/async/detach.h"

void SettingsController::onInit() {
  tk::detach(_loadAppearanceSettingsAsync(), QStringLiteral("SettingsController._loadAppearanceSettingsAsync"));
}

QCoro::Task<> SettingsController::_loadAppearanceSettingsAsync() {
  const tk::LifeGuard::Witness alive = _life.witness();
  const bool invert = co_await LocalStorage::getCanvasAutoInvertInDarkModeAsync();
  if (alive) canvasAutoInvertInDarkMode.set(invert);
}
