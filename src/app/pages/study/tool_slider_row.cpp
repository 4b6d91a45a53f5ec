/*
 * Maps a range of doubles onto an integer slider and reports moves through callbacks. The caller
 * owns the value: refresh pulls it in, and _moved pushes the user's changes out. The _refreshing
 * flag keeps the first from being reported as the second.
 */
#include "pages/study/tool_slider_row.h"

#include "pages/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The resolution of a slider without divisions.
constexpr int continuousSteps = 1000;

}  // namespace

ToolSliderRow::ToolSliderRow(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("tool_slider_row"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(6);
  _label = new ElidedLabel(_options.label, this);
  _label->setFixedWidth(_options.labelWidth);
  row->addWidget(_label);
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setRange(0, _steps());
  row->addWidget(_slider, 1);
  _valueText = new QLabel(this);
  _valueText->setFixedWidth(_options.valueWidth);
  _valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_valueText);
  connect(_slider, &QSlider::valueChanged, this, [this](int position) { _moved(position); });
  // While a drag lasts, _moved reports only onChanged; the final value follows here on release.
  connect(_slider, &QSlider::sliderReleased, this, [this] {
    if (_options.onChangeEnd) _options.onChangeEnd(_valueAt(_slider->value()));
  });
  refresh();
}

int ToolSliderRow::_steps() const { return _options.divisions.value_or(continuousSteps); }

double ToolSliderRow::_valueAt(int position) const {
  // With a range of 0 to 10 and 20 divisions, position 5 gives 2.5. The product is a double, so
  // the division keeps its fraction; divisions must not be 0.
  return _options.minimum + (_options.maximum - _options.minimum) * position / _steps();
}

void ToolSliderRow::_moved(int position) {
  if (_refreshing) return;
  const double value = _valueAt(position);
  if (_options.onChanged) _options.onChanged(value);
  // A click on the track or a key moves the slider without a drag to end.
  if (!_slider->isSliderDown() && _options.onChangeEnd) _options.onChangeEnd(value);
}

void ToolSliderRow::refresh() {
  const double span = _options.maximum - _options.minimum;
  // Unlike the other callbacks, value and valueText are called unchecked and must be set. The
  // clamp needs minimum not above maximum.
  const double value = std::clamp(_options.value(), _options.minimum, _options.maximum);
  _refreshing = true;
  // The inverse of _valueAt, rounded to the nearest step: 3.3 in that range lands on position 7.
  // An empty range gives 0 instead of dividing by zero.
  _slider->setValue(span > 0 ? int(std::lround((value - _options.minimum) / span * _steps())) : 0);
  _refreshing = false;
  _valueText->setText(_options.valueText());
  if (!_options.active) return;
  const bool live = _options.active();
  setEnabled(live);
  // The application palette colours every group alike; an inert row's
  // texts take the muted role of whichever theme it is in.
  for (QLabel* text : {_label, _valueText}) text->setForegroundRole(live ? QPalette::WindowText : QPalette::PlaceholderText);
}

QString ToolSliderRow::valueText() const { return _valueText->text(); }
