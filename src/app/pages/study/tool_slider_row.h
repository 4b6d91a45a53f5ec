#pragma once

#include "toolkit/rx/observe.h"
#include "toolkit/rx/rx.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

// One slider row of a tool setting panel: the label (78 wide, cut with an
// ellipsis), the slider over the remaining width and the value text (60
// wide). The slider shows the read value clamped to its range; each move
// calls onChanged, the end of a drag (or a single step) onChangeEnd. The
// row follows the observable values it is told to, redrawing from the
// readers whenever one changes.
class ToolSliderRow : public QWidget {
 public:
  struct Options {
    QString label;
    std::function<void(double)> onChanged;
    std::function<double()> value;
    std::function<QString()> valueText;
    double maximum = 1;
    double minimum = 0;
    // Steps between minimum and maximum; none: continuous.
    std::optional<int> divisions;
    std::function<void(double)> onChangeEnd;
    int labelWidth = 78;
    int valueWidth = 60;
    // An inactive row shows its value muted and does not react; none: always active.
    std::function<bool()> active;
  };

  ToolSliderRow(Options options, QWidget* parent = nullptr);

  template <typename T>
  ToolSliderRow& follow(tk::Rx<T>& source) {
    tk::observe(this, source, [this](const T&) { refresh(); });
    return *this;
  }
  void refresh();
  QSlider& slider() const { return *_slider; }
  QString valueText() const;

 private:
  int _steps() const;
  double _valueAt(int position) const;
  void _moved(int position);

  Options _options;
  QSlider* _slider;
  QLabel* _label;
  QLabel* _valueText;
  bool _refreshing = false;
};
