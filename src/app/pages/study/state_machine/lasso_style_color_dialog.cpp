/*
 * Shows a colour picker card over the window and delivers the picked colour, or none, through a
 * future. Edits from the area, the hue slider and the hex field meet in _setPending, which stores
 * an opaque colour and has _showPending write it back to the controls. The hue travels apart from
 * that colour in _hue, which has to be set before _setPending runs. Confirm, cancel and a press
 * beside the card end in closeDialog; the destructor completes the future if nothing else did.
 */
#include "pages/study/state_machine/lasso_style_color_dialog.h"

#include "pages/study/palette_channel_slider.h"
#include "pages/study/palette_hsv_area.h"
#include "pages/study/tool_bar_helper.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/palette_color_input.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Repeats LassoStylePanel::panelWidth by hand: a change there has to be made here too, or the gap
// beside the panel is wrong.
constexpr double panelWidth = 320;
constexpr double besidePanel = 14;
constexpr double windowMargin = 24;

// Takes the presses on it, which would otherwise close the dialog.
class DialogCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

QString channelValuesText(const QColor& color) {
  return QStringLiteral("R %1  G %2  B %3    #%4").arg(color.red()).arg(color.green()).arg(color.blue())
      .arg(paletteHexText(color));
}

}  // namespace

LassoStyleColorDialog::LassoStyleColorDialog(QWidget* window, QColor color, QPointF panelTopLeft)
    : QWidget(window), _panelTopLeft(panelTopLeft), _pending(color.toRgb()) {
  setObjectName(QStringLiteral("lasso_style_color_dialog"));
  _pending.setAlpha(255);
  _promise.start();
  const float hue = _pending.hsvHueF();
  // hsvHueF gives -1 for grey, white and black; such a starting colour begins at hue 0.
  _hue = hue < 0 ? 0 : hue;
  _card = new DialogCard(this);
  _card->setObjectName(QStringLiteral("lasso_style_color_dialog_card"));
  _card->setFixedWidth(int(dialogWidth));
  // A style sheet keeps its children from the palette: their colours are named here.
  const QString text = window->palette().color(QPalette::WindowText).name(QColor::HexArgb);
  const QString accent = ToolBarHelper::toolSettingAccentColor(*window).name(QColor::HexArgb);
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(
      QStringLiteral("#lasso_style_color_dialog_card { background: %4; border: 1px solid %3; border-radius: 18px; }"
                     "#lasso_style_color_dialog_card QLabel { color: %1; }"
                     "#lasso_style_color_dialog_card QLineEdit { color: %1; background: transparent;"
                     " border: 1px solid %3; border-radius: 6px; padding: 0 6px; }"
                     "#lasso_style_color_dialog_card QPushButton { color: %2; background: transparent; border: none;"
                     " padding: 6px 14px; border-radius: 8px; }"
                     "#lasso_style_color_dialog_card QPushButton:default { color: white; background: %2; }")
          .arg(text, accent, ToolBarHelper::toolSettingBorderColor(*window).name(QColor::HexArgb),
               ToolBarHelper::toolSettingSurfaceColor(*window).name(QColor::HexArgb)));
  auto* shadow = new QGraphicsDropShadowEffect(_card);
  shadow->setColor(QColor::fromRgba(0x18000000));
  shadow->setOffset(0, 8);
  shadow->setBlurRadius(18);
  _card->setGraphicsEffect(shadow);
  auto* outer = new QVBoxLayout(_card);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = _scroll = new QScrollArea(_card);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* content = _content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 12);
  column->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("替换颜色"), content);
  QFont font = title->font();
  font.setPixelSize(17);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  column->addWidget(title);
  column->addSpacing(10);
  column->addWidget(_buildPicker(content), 0, Qt::AlignHCenter);
  column->addSpacing(6);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), content);
  cancel->setObjectName(QStringLiteral("lasso_color_cancel"));
  cancel->setFlat(true);
  connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
  buttons->addWidget(cancel);
  buttons->addSpacing(8);
  auto* ok = new QPushButton(QStringLiteral("确定"), content);
  ok->setObjectName(QStringLiteral("lasso_color_confirm"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(ok);
  column->addLayout(buttons);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  _showPending();
  _place();
}

LassoStyleColorDialog::~LassoStyleColorDialog() {
  if (_complete) return;
  // A QPromise destroyed unfinished cancels its future and leaves no result to take, so a waiter
  // is given an explicit none.
  _promise.addResult(std::nullopt);
  _promise.finish();
}

QWidget* LassoStyleColorDialog::_buildPicker(QWidget* parent) {
  auto* picker = new QWidget(parent);
  picker->setFixedWidth(int(areaWidth));
  auto* column = new QVBoxLayout(picker);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  _area = new PaletteHsvArea(
      [this](double saturation, double value) {
        // The hue comes from _hue because a grey _pending has none. A hue of 1 is passed as
        // 0.9999, just short of the full turn where red starts again, while _hue keeps the 1.
        _setPending(QColor::fromHsvF(float(std::min(_hue, 0.9999)), float(saturation), float(value)));
      },
      picker);
  _area->setFixedSize(int(areaWidth), int(areaWidth * 0.6));
  column->addWidget(_area);
  _hueSlider = new PaletteChannelSlider(
      PaletteChannelSlider::Channel::hue,
      [this](double hue) {
        // Stored first, since the refresh in _setPending reads it. With white pending, a slide to
        // 0.5 leaves the colour white, its saturation being 0, but a fully saturated, bright point
        // picked in the area afterwards is cyan.
        _hue = hue;
        _setPending(QColor::fromHsvF(float(std::min(hue, 0.9999)), _pending.hsvSaturationF(), _pending.valueF()));
      },
      picker);
  column->addWidget(_hueSlider);
  _values = new QLabel(picker);
  _values->setObjectName(QStringLiteral("lasso_color_values"));
  column->addWidget(_values);
  _hexField = new QLineEdit(picker);
  _hexField->setObjectName(QStringLiteral("lasso_color_hex_field"));
  _hexField->setFixedHeight(34);
  connect(_hexField, &QLineEdit::editingFinished, this, &LassoStyleColorDialog::_submitHex);
  column->addWidget(_hexField);
  return picker;
}

void LassoStyleColorDialog::_setPending(const QColor& color) {
  _pending = color.toRgb();
  _pending.setAlpha(255);
  _showPending();
}

void LassoStyleColorDialog::_submitHex() {
  const auto parsed = parsePaletteHexColor(_hexField->text());
  if (!parsed) return _showPending();
  // A typed grey reports hue -1 and leaves the hue as it was.
  if (const float hue = parsed->hsvHueF(); hue >= 0) _hue = hue;
  _setPending(*parsed);
}

void LassoStyleColorDialog::_showPending() {
  _area->setHsv(_hue, _pending.hsvSaturationF(), _pending.valueF());
  _hueSlider->setState(_hue, _pending);
  _values->setText(channelValuesText(_pending));
  _hexField->setText(paletteHexText(_pending));
}

void LassoStyleColorDialog::closeDialog(std::optional<QColor> result) {
  if (_complete) return;
  // Set before the future finishes: a continuation that closes the dialog again returns at the
  // check above, and the destructor adds no second result.
  _complete = true;
  _promise.addResult(result);
  _promise.finish();
  if (auto* overlays = tk::OverlayHost::of(this)) overlays->remove(this);
  hide();
  // Deferred, because the call may come from a click or press handler that still has to return.
  deleteLater();
}

double LassoStyleColorDialog::leftBeside(double panelLeft, double windowWidth) {
  // With the panel at 100 in a window 1000 wide the card starts at 100 + 320 + 14 = 434. With the
  // panel at 656 the sum is 990, so the limit 1000 - 360 - 12 = 628 applies and the card overlaps
  // the panel. The inner max keeps the bounds in the order std::clamp requires when the window is
  // narrow.
  return std::clamp(panelLeft + panelWidth + besidePanel, edge, std::max(edge, windowWidth - dialogWidth - edge));
}

double LassoStyleColorDialog::topBeside(double panelTop, double windowHeight) {
  const double maxHeight = windowHeight - windowMargin;
  // The difference is just windowMargin, so the top lies between 12 and 24 at whatever window
  // height: a panel at 300 gives 24, one at 5 gives 12.
  return std::clamp(panelTop, edge, std::max(edge, windowHeight - maxHeight));
}

void LassoStyleColorDialog::_place() {
  const int maxHeight = std::max(0, height() - int(windowMargin));
  const int natural = _content->sizeHint().height();
  // In a window 700 high the limit is 676, so content of 420 gets a card of 420 without a scroll
  // bar. At 400 the limit is 376: the card is cut to that and its content scrolls.
  _scroll->setVerticalScrollBarPolicy(natural <= maxHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  _card->setFixedHeight(std::min(natural, maxHeight));
  _card->move(int(leftBeside(_panelTopLeft.x(), width())), int(topBeside(_panelTopLeft.y(), height())));
}

void LassoStyleColorDialog::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!_card->geometry().contains(event->position().toPoint())) closeDialog();
}

void LassoStyleColorDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _place();
}
