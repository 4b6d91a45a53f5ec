#pragma once

#include <QWidget>

#include <functional>

class ToolSettingSwitch;

// A settings row with its title and subtitle and a switch at the right that
// hands each change to the change action.
class SettingsSwitchTile : public QWidget {
 public:
  SettingsSwitchTile(const QString& title, const QString& subtitle, bool narrow, bool value,
                     std::function<void(bool)> onChange, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const;
  ToolSettingSwitch* toggle() const { return _switch; }

 private:
  ToolSettingSwitch* _switch;
};
