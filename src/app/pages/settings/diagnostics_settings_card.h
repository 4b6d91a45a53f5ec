#pragma once

#include "pages/settings/settings_switch_tile.h"

#include <QCoroTask>

// The switch of the exception-log upload. It shows on, and ignores taps,
// until the stored value has been read, and while a change is applied.
class DiagnosticsSettingsCard : public SettingsSwitchTile {
 public:
  explicit DiagnosticsSettingsCard(bool narrow, QWidget* parent = nullptr);

  bool isBusy() const { return _busy; }

 private:
  void _onChanged(bool value);
  QCoro::Task<> _loadAsync();
  QCoro::Task<> _toggleAsync(bool value);

  bool _busy = true;
};
