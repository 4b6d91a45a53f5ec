#pragma once

#include "toolkit/rx/observe.h"
#include "toolkit/rx/rx.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class ToolSettingSwitch;

// A switch row of a tool setting panel: an icon, the label over the
// remaining width and a switch showing the read value. Flipping it calls
// onToggled with the new value; the row then shows what the reader gives.
// As a card it is a rounded box in the tool-setting card colour.
class ToolSwitchRow : public QWidget {
 public:
  struct Options {
    QIcon icon;
    QString label;
    std::function<bool()> value;
    std::function<void(bool)> onToggled;
    bool card = false;
    int height = 32;
  };

  explicit ToolSwitchRow(Options options, QWidget* parent = nullptr);

  template <typename T>
  ToolSwitchRow& follow(tk::Rx<T>& source) {
    tk::observe(this, source, [this](const T&) { refresh(); });
    return *this;
  }
  void refresh();
  ToolSettingSwitch& toggle() const { return *_switch; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options _options;
  ToolSettingSwitch* _switch;
};
