/*
 * Keeps one colour in step across a saturation and value area, a hue slider, an RGB label and a
 * hex field. The area and the slider go through _setHsv, while a typed hex value sets the colour
 * directly; both ways end in _show, which writes the state back to the widgets. The colour sits in
 * shared storage so that pickAsync can still read it after the dialog has closed.
 */
#include "pages/home/tag_color_picker_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/home/home_design.h"
#include "pages/study/palette_channel_slider.h"
#include "pages/study/palette_hsv_area.h"
#include "utils/palette_color_input.h"

namespace {

constexpr int kDialogWidth = 360;

}  // namespace

// qRgb makes the colour opaque, dropping any alpha passed in. For a grey hsvHueF() is -1, which
// max turns into hue 0.
TagColorPickerDialog::TagColorPickerDialog(QRgb color)
    : HomeDialog(QStringLiteral("选择标签颜色"), true, kDialogWidth),
      _current(std::make_shared<QRgb>(qRgb(qRed(color), qGreen(color), qBlue(color)))),
      _hue(std::max(0.0, double(QColor::fromRgb(color).hsvHueF()))) {
  auto* picker = new QWidget;
  picker->setFixedWidth(pickerWidth);
  auto* column = new QVBoxLayout(picker);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  _area = new PaletteHsvArea([this](double s, double v) { _setHsv(_hue, s, v); }, picker);
  _area->setFixedSize(pickerWidth, pickerWidth);
  column->addWidget(_area);
  _hueSlider = new PaletteChannelSlider(PaletteChannelSlider::Channel::hue, [this](double hue) {
    // A grey has saturation 0, so the slider then changes only _hue; the new hue appears once the
    // area gives the colour some saturation.
    const QColor current = QColor::fromRgb(*_current);
    _setHsv(hue, current.hsvSaturationF(), current.valueF());
  }, picker);
  column->addWidget(_hueSlider);
  auto* values = new QHBoxLayout;
  _rgb = new QLabel(picker);
  _rgb->setObjectName(QStringLiteral("tag_color_rgb"));
  values->addWidget(_rgb, 1);
  values->addWidget(new QLabel(QStringLiteral("#"), picker));
  _hex = field(QString());
  _hex->setObjectName(QStringLiteral("tag_color_hex"));
  _hex->setFixedWidth(110);
  // textEdited fires for the user's typing only, so the setText in _show does not come back here.
  // Unfinished input is ignored: "#1a2b" changes nothing, "#1a2b3c" is taken.
  connect(_hex, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (const auto typed = parsePaletteHexColor(text); typed && text.trimmed().remove('#').size() == 6) {
      _hue = std::max(0.0, double(typed->hsvHueF()));
      *_current = typed->rgb();
      _show(true);
    }
  });
  values->addWidget(_hex);
  column->addLayout(values);
  body()->addWidget(picker, 0, Qt::AlignHCenter);
  addAction(HomeDesign::outlineButton(QStringLiteral("取消")), [this] { close(std::nullopt); });
  addAction(HomeDesign::primaryButton(QStringLiteral("确定")), [this] { close(QStringLiteral("ok")); });
  _show(false);
}

QCoro::Task<std::optional<QRgb>> TagColorPickerDialog::pickAsync(QRgb color) {
  auto* dialog = new TagColorPickerDialog(color);
  // Taken before the wait, because the dialog may no longer exist afterwards.
  const std::shared_ptr<QRgb> current = dialog->_current;
  if (!co_await dialog->showAsync()) co_return std::nullopt;
  co_return *current;
}

QString TagColorPickerDialog::rgbText() const {
  return QStringLiteral("R %1  G %2  B %3").arg(qRed(*_current)).arg(qGreen(*_current)).arg(qBlue(*_current));
}

void TagColorPickerDialog::_setHsv(double hue, double saturation, double value) {
  // Stored uncapped: a hue of 1.0 is converted as 0.9999, yet the slider stays at its end.
  _hue = hue;
  *_current = QColor::fromHsvF(float(std::min(hue, 0.9999)), float(saturation), float(value)).rgb();
  _show(false);
}

void TagColorPickerDialog::_show(bool typed) {
  const QColor current = QColor::fromRgb(*_current);
  _area->setHsv(_hue, current.hsvSaturationF(), current.valueF());
  _hueSlider->setState(_hue, current);
  _rgb->setText(rgbText());
  // The field keeps what is being typed into it.
  if (!typed) _hex->setText(paletteHexText(current));
}
