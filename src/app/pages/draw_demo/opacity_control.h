#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace draw_demo {

// "透明度: " with the opacity above a slider that has one division, so it
// gives 0 or 255 only.
class OpacityControl : public QWidget {
 public:
  explicit OpacityControl(std::function<void(int)> chosen, QWidget* parent = nullptr);

  void display(int opacity);
  QSlider* slider() const { return _slider; }

 private:
  QLabel* _label;
  QSlider* _slider;
};

}  // namespace draw_demo
