/*
 * Shows the opacity as text and offers a two-position slider that reports 0 or 255 through the
 * callback.
 */
#include "pages/draw_demo/opacity_control.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace draw_demo {

namespace {

constexpr int kOpaque = 255;

}  // namespace

OpacityControl::OpacityControl(std::function<void(int)> chosen, QWidget* parent)
    : QWidget(parent), _label(new QLabel(this)), _slider(new QSlider(Qt::Horizontal, this)) {
  setObjectName(QStringLiteral("opacityControl"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 0, 8, 0);
  column->setSpacing(0);
  _label->setAlignment(Qt::AlignCenter);
  column->addWidget(_label);
  // One step across the whole range: the slider stops at either end only.
  _slider->setRange(0, 1);
  _slider->setPageStep(1);
  _slider->setFixedWidth(120);
  column->addWidget(_slider);
  connect(_slider, &QSlider::valueChanged, this, [chosen = std::move(chosen)](int step) { chosen(step * kOpaque); });
}

// The label gives the exact value, while the slider can only show fully opaque or not: 125 reads
// as 125 with the slider at 0.
void OpacityControl::display(int opacity) {
  _label->setText(QStringLiteral("透明度: %1").arg(opacity));
  // Otherwise moving the slider for 125 could call chosen with 0 and replace the value being
  // shown.
  const QSignalBlocker quiet(_slider);
  _slider->setValue(opacity >= kOpaque ? 1 : 0);
}

}  // namespace draw_demo
