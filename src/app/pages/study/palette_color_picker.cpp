/*
 * Shows a colour card over the window and delivers an optional colour through a promise when it
 * closes. The area, the sliders and the fields each change part of the working colour and all end
 * in _setWorkingColor, which writes the result back to every control. The hue is stored apart from
 * the colour, because greys have none. Closing runs once: closePicker finishes the promise, or the
 * destructor does if the picker goes away without it.
 */
#include "pages/study/palette_color_picker.h"

#include "pages/study/palette_channel_slider.h"
#include "pages/study/palette_hsv_area.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_setting_surface.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/palette_color_input.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double cardHeight = 360;
constexpr double edge = 12;

// The picker's rounded card in the tool-setting colours.
class PickerCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Keeps a press on the card's free area from travelling on to the picker behind it.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override { paintToolSettingSurface(*this, 16); }
};

// The box that shows the working colour over a checkerboard-free white.
class ColorPreview : public QWidget {
 public:
  using QWidget::QWidget;
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xFFE4E6EC), 1));
    painter.setBrush(color);
    // The half-pixel inset keeps the 1-wide outline, which is centred on the path, within the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

double keyboardInset() {
  const QInputMethod* input = QGuiApplication::inputMethod();
  // A hidden keyboard may still have a rectangle, so visibility decides; 0 leaves the full window
  // height for the card.
  return input && input->isVisible() ? input->keyboardRectangle().height() : 0;
}

}  // namespace

PaletteColorPicker::PaletteColorPicker(QWidget* window, QColor color, QRectF panel)
    : QWidget(window), _panel(panel), _working(color) {
  setObjectName(QStringLiteral("palette_color_picker"));
  _promise.start();
  const float hue = _working.hsvHueF();
  // Qt reports a hue of -1 for greys, while the hue slider works over 0..1, so a grey starts at 0.
  _hue = hue < 0 ? 0 : hue;
  _card = new PickerCard(this);
  _card->setObjectName(QStringLiteral("palette_color_picker_card"));
  _card->setFixedSize(int(cardWidth), int(cardHeight));
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("调色盘"), _card);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(ToolBarHelper::toolSettingAccentColor(*window).name()));
  column->addWidget(title);
  column->addWidget(_buildPalettePickerEditor());
  column->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), _card);
  cancel->setObjectName(QStringLiteral("palette_cancel"));
  cancel->setFlat(true);
  cancel->setMinimumSize(56, 32);
  connect(cancel, &QPushButton::clicked, this, [this] { closePicker(); });
  buttons->addWidget(cancel);
  auto* ok = new QPushButton(QStringLiteral("确定"), _card);
  ok->setObjectName(QStringLiteral("palette_confirm"));
  ok->setMinimumSize(56, 32);
  ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 0 14px; }")
                        .arg(ToolBarHelper::toolSettingAccentColor(*window).name()));
  connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(ok);
  column->addLayout(buttons);
  if (auto* input = QGuiApplication::inputMethod()) {
    // The keyboard takes height from the window, so the card is placed again whenever its
    // rectangle changes.
    connect(input, &QInputMethod::keyboardRectangleChanged, this, [this] { _place(); });
  }
  // Needs the fields, the area, the sliders and the preview, so it comes after the editor is
  // built.
  _showWorkingColor();
  _place();
}

PaletteColorPicker::~PaletteColorPicker() {
  // Reached without closePicker when, for example, the parent window is deleted. Whoever waits on
  // the promise then gets an empty result instead of waiting forever.
  if (_complete) return;
  _promise.addResult(std::nullopt);
  _promise.finish();
}

QWidget* PaletteColorPicker::_buildPalettePickerEditor() {
  auto* editor = new QWidget(_card);
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Each control passes on the parts it does not change. The hue comes from _hue and not from
  // _working, which would report -1 once the colour is grey.
  _area = new PaletteHsvArea([this](double s, double v) { _updateHsv(_hue, s, v, _working.alphaF()); }, editor);
  column->addWidget(_area);
  auto* sliders = new QHBoxLayout;
  sliders->setSpacing(8);
  auto* pipette = new QLabel(QStringLiteral("✎"), editor);
  pipette->setFixedWidth(22);
  pipette->setAlignment(Qt::AlignCenter);
  sliders->addWidget(pipette);
  auto* channels = new QVBoxLayout;
  channels->setSpacing(4);
  _hueSlider = new PaletteChannelSlider(PaletteChannelSlider::Channel::hue, [this](double hue) {
    _updateHsv(hue, _working.hsvSaturationF(), _working.valueF(), _working.alphaF());
  }, editor);
  _alphaSlider = new PaletteChannelSlider(PaletteChannelSlider::Channel::alpha, [this](double alpha) {
    _updateHsv(_hue, _working.hsvSaturationF(), _working.valueF(), alpha);
  }, editor);
  channels->addWidget(_hueSlider);
  channels->addWidget(_alphaSlider);
  sliders->addLayout(channels, 1);
  column->addLayout(sliders);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(6);
  auto* hexLabel = new QLabel(QStringLiteral("Hex"), editor);
  hexLabel->setFixedWidth(38);
  fields->addWidget(hexLabel);
  _hexField = _buildPaletteTextField(QStringLiteral("palette_hex_field"), &PaletteColorPicker::_submitHex);
  fields->addWidget(_hexField, 1);
  _percentField = _buildPaletteTextField(QStringLiteral("palette_percent_field"), &PaletteColorPicker::_submitPercent);
  _percentField->setFixedWidth(54);
  fields->addWidget(_percentField);
  auto* preview = new ColorPreview(editor);
  preview->setFixedSize(38, 34);
  _preview = preview;
  fields->addWidget(preview);
  column->addLayout(fields);
  return editor;
}

QLineEdit* PaletteColorPicker::_buildPaletteTextField(const QString& name, void (PaletteColorPicker::*onSubmitted)()) {
  auto* field = new QLineEdit(_card);
  field->setObjectName(name);
  field->setFixedHeight(34);
  field->setAlignment(Qt::AlignCenter);
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #E4E6EC; border-radius: 6px; padding: 0 4px; }"
                                      "QLineEdit:focus { border: 1.5px solid #665BFF; }"));
  // Typed text takes effect on Enter; text left without it is still read by confirm.
  connect(field, &QLineEdit::returnPressed, this, onSubmitted);
  return field;
}

void PaletteColorPicker::_updateHsv(double hue, double saturation, double value, double alpha) {
  _hue = hue;
  // The cap applies to the colour only. With the slider at its right end _hue stays 1.0 and so
  // does the thumb, while the colour is made with 0.9999.
  _setWorkingColor(QColor::fromHsvF(float(std::min(hue, 0.9999)), float(saturation), float(value), float(alpha)));
}

void PaletteColorPicker::_setWorkingColor(const QColor& color) {
  // Stored as RGB, where a grey carries no hue; dragging the saturation to 0 and back would
  // otherwise end in red instead of the former hue.
  _working = color.toRgb();
  _showWorkingColor();
}

void PaletteColorPicker::_submitHex() {
  const auto parsed = parsePaletteHexColor(_hexField->text());
  // Unreadable text changes nothing, and the field keeps what was typed so it can be corrected.
  if (!parsed) return;
  QColor color = *parsed;
  // The hex field sets the colour alone; the opacity stays as it was.
  color.setAlpha(_working.alpha());
  // A grey has no hue to take over, so the hue slider stays where it was.
  if (const float hue = color.hsvHueF(); hue >= 0) _hue = hue;
  _setWorkingColor(color);
}

void PaletteColorPicker::_submitPercent() {
  const auto percent = parsePalettePercent(_percentField->text());
  if (!percent) return;
  QColor color = _working;
  color.setAlpha(paletteAlphaOfPercent(*percent));
  _setWorkingColor(color);
}

void PaletteColorPicker::_showWorkingColor() {
  // Setting the text does not emit returnPressed, and the sliders' setState does not call back, so
  // showing the colour does not submit it again.
  _hexField->setText(paletteHexText(_working));
  _percentField->setText(paletteOpacityText(_working));
  _area->setHsv(_hue, _working.hsvSaturationF(), _working.valueF());
  _hueSlider->setState(_hue, _working);
  _alphaSlider->setState(_working.alphaF(), _working);
  // The cast holds because _buildPalettePickerEditor stores a ColorPreview in _preview.
  static_cast<ColorPreview*>(_preview)->color = _working;
  _preview->update();
}

void PaletteColorPicker::confirm() {
  // Both field texts go along with the working colour, so an edit not yet submitted with Enter is
  // taken into account.
  closePicker(resolvePaletteColorInput(_working, _hexField->text(), _percentField->text()));
}

void PaletteColorPicker::closePicker(std::optional<QColor> result) {
  // The picker lives on until its deferred deletion, so a second close can still arrive; it must
  // not add another result to the finished promise.
  if (_complete) return;
  _complete = true;
  _promise.addResult(result);
  _promise.finish();
  if (auto* overlays = tk::OverlayHost::of(this)) overlays->remove(this);
  hide();
  // Deferred because this runs inside a button's click or the picker's own mouse press, and
  // deleting at once would destroy objects still in use.
  deleteLater();
}

double PaletteColorPicker::leftBeside(double panelLeft, double panelWidth, double windowWidth) {
  // Too narrow a window falls back to the left edge. This also guarantees that the clamp below
  // gets a lower bound no greater than its upper one.
  if (windowWidth - (cardWidth + edge) < edge) return edge;
  // Places the card 14 right of the panel: a panel at 100 with width 200 gives 314, or less where
  // the window ends sooner.
  return std::clamp(panelLeft + panelWidth + 14, edge, windowWidth - cardWidth - edge);
}

double PaletteColorPicker::topBeside(double panelTop, double windowHeight, double keyboard) {
  // In a window 800 high with a keyboard of 300 the lowest top is 800 - 300 - 360 - 12 = 128, so a
  // panel at 200 puts the card at 128. At a height of 600 that would be -72, and max raises it to
  // 12.
  return std::clamp(panelTop, edge, std::max(edge, windowHeight - keyboard - cardHeight - edge));
}

void PaletteColorPicker::_place() {
  _card->move(int(leftBeside(_panel.left(), _panel.width(), width())),
              int(topBeside(_panel.top(), height(), keyboardInset())));
}

void PaletteColorPicker::mousePressEvent(QMouseEvent* event) {
  // Accepted in either case, so a press beside the card closes the picker without also reaching
  // the parent window.
  event->accept();
  if (!_card->geometry().contains(event->position().toPoint())) closePicker();
}

void PaletteColorPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both coordinates are clamped to the window's size, so a new size needs a new place.
  _place();
}
