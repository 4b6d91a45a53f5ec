#pragma once

#include "toolkit/async/life_guard.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>

// The user's preferences that screens read while the application runs. Its
// loads start on registration and are not awaited: readers see the initial
// values until the stored ones arrive.
class SettingsController {
 public:
  // Canvas content shows with inverted lightness in the dark theme.
  tk::Rx<bool> canvasAutoInvertInDarkMode{true};

  void onInit();

 private:
  QCoro::Task<> _loadAppearanceSettingsAsync();

  tk::LifeGuard _life;
};
