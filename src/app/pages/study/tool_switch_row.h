#pragma once

#include "toolkit/rx/observe.h"
#include "toolkit/rx/rx.h"

#include <QAbstractButton>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

// One switch row of a tool setting panel, 32 high: the icon, the label over
// the remaining width and a small switch whose track is the tool-setting
// accent colour when on. Toggling calls onChanged with the new value; the
// row shows what value reads, following the observable values it is told to.
class ToolSwitchRow : public QWidget {
 public:
  ToolSwitchRow(const QIcon& icon, const QString& label, std::function<void(bool)> onChanged,
                std::function<bool()> value, QWidget* parent = nullptr);

  template <typename T>
  ToolSwitchRow& follow(tk::Rx<T>& source) {
    tk::observe(this, source, [this](const T&) { refresh(); });
    return *this;
  }
  void refresh();
  QAbstractButton& toggle() const { return *_switch; }

 private:
  std::function<bool()> _value;
  QAbstractButton* _switch;
};
