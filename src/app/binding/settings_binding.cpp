/*
 * Offers SettingsController to the settings page as a lazy factory, and leaves one that is already
 * registered untouched with its state.
 */
#include "binding/settings_binding.h"

#include "controllers/settings_controller.h"
#include "toolkit/di/container.h"

void SettingsBinding::dependencies(const tk::RouteSettings&) {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<SettingsController>()) {
    container.lazyPut<SettingsController>([] { return std::make_shared<SettingsController>(); });
  }
}
