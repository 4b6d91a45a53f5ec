/*
 * Builds the drawing board's bottom row once and afterwards only restyles it from the page state.
 * A click or toggle goes out through the Actions callbacks and changes nothing in the state here;
 * rebuild brings the new state back into the widgets. The button and disc lists run parallel to
 * allToolTypes and paletteColors, so rebuild can match them by index. Every action must be set,
 * since calling an empty std::function throws.
 */
#include "pages/draw_demo/drawing_tool_bar.h"

#include "pages/draw_demo/drawing_page_state.h"
#include "pages/draw_demo/opacity_control.h"
#include "pages/widgets/icon_glyph.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

namespace draw_demo {

namespace {

const QColor kPrimary = QColor::fromRgba(0xFF2196F3);
const QColor kIdleTool = QColor::fromRgba(0xFF616161);
const QColor kGround = QColor::fromRgba(0xFFEEEEEE);
const QColor kRule = QColor::fromRgba(0xFFBDBDBD);
constexpr int kDiscDiameter = 30;
constexpr int kIconPixels = 24;
constexpr int kPaletteGap = 10;

// One colour of the palette: a disc, ringed in blue while it is the colour of
// new strokes.
class ColorDisc : public QAbstractButton {
 public:
  ColorDisc(QRgb color, QWidget* parent) : QAbstractButton(parent), _color(color) {
    // Qt flips a checkable button by itself on a click, before clicked is emitted; rebuild then
    // sets the mark from the state's colour.
    setCheckable(true);
    // Leaves 4 pixels around the disc as room for the ring.
    setFixedSize(kDiscDiameter + 8, kDiscDiameter + 8);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(4, 4, kDiscDiameter, kDiscDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_color));
    painter.drawEllipse(disc);
    if (!isChecked()) return;
    painter.setPen(QPen(kPrimary, 2));
    painter.setBrush(Qt::NoBrush);
    // The ring's path has radius 16 and its pen is 2 wide, so it covers 15 to 17 and touches the
    // disc's edge without hiding the colour.
    painter.drawEllipse(disc.adjusted(-1, -1, 1, 1));
  }

 private:
  QRgb _color;
};

QToolButton* iconButton(char32_t icon, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFont(IconGlyph::font(kIconPixels));
  button->setText(IconGlyph::text(icon));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

// The colour is written as #RRGGBB, so an alpha value would be lost. The style names QToolButton
// and has no effect on other kinds of button.
void paintIcon(QAbstractButton& button, const QColor& color) {
  button.setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 6px; }").arg(color.name()));
}

}  // namespace

const std::vector<QRgb>& DrawingToolBar::paletteColors() {
  static const std::vector<QRgb> colors = {0xFF000000, 0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFFFEB3B,
                                           0xFF9C27B0, 0xFFFF9800, 0xFF795548, 0xFF9E9E9E};
  return colors;
}

DrawingToolBar::DrawingToolBar(Actions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("drawingToolBar"));
  auto* outer = new QHBoxLayout(this);
  // The top pixel stays free for the rule that paintEvent draws.
  outer->setContentsMargins(0, 1, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(0);
  _addToolButtons(*row);
  row->addSpacing(kPaletteGap);
  _addPalette(*row);
  _addToolControls(*row);
  row->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // Measured after the row is filled and before rebuild hides anything, so the height suits every
  // tool. It adds 1 for the rule and room for the horizontal scroll bar, which would otherwise
  // cover part of the row when it appears.
  setFixedHeight(content->sizeHint().height() + 1 + scroll->horizontalScrollBar()->sizeHint().height());
}

// Buttons are added in the order of allToolTypes, which rebuild relies on. They start as children
// of the tool bar, and the row's layout moves them into the scrolled content.
void DrawingToolBar::_addToolButtons(QHBoxLayout& row) {
  for (ToolType tool : allToolTypes) {
    const ToolPreset& preset = toolPreset(tool);
    QToolButton* button = iconButton(preset.icon, preset.label, this);
    button->setObjectName(QStringLiteral("tool_%1").arg(int(tool)));
    connect(button, &QToolButton::clicked, this, [this, tool] { _actions.chooseTool(tool); });
    row.addWidget(button);
    _toolButtons.push_back(button);
  }
}

void DrawingToolBar::_addPalette(QHBoxLayout& row) {
  for (QRgb color : paletteColors()) {
    auto* disc = new ColorDisc(color, this);
    // The name holds the colour as eight lowercase hex digits, such as color_ff2196f3.
    disc->setObjectName(QStringLiteral("color_%1").arg(color, 8, 16, QLatin1Char('0')));
    connect(disc, &QAbstractButton::clicked, this, [this, color] { _actions.chooseColor(color); });
    row.addWidget(disc);
    _colorDiscs.push_back(disc);
  }
}

void DrawingToolBar::_addToolControls(QHBoxLayout& row) {
  _eraserControl = new QWidget(this);
  _eraserControl->setObjectName(QStringLiteral("eraserControl"));
  auto* eraserRow = new QHBoxLayout(_eraserControl);
  eraserRow->setContentsMargins(8, 0, 8, 0);
  eraserRow->addWidget(new QLabel(QStringLiteral("局部擦除"), _eraserControl));
  _partialSwitch = new QCheckBox(_eraserControl);
  _partialSwitch->setObjectName(QStringLiteral("partialEraserSwitch"));
  // toggled also fires when code changes the box, which is why rebuild blocks its signals.
  connect(_partialSwitch, &QCheckBox::toggled, this,
          [this](bool partial) { _actions.chooseEraserMode(partial ? EraserMode::partial : EraserMode::whole); });
  eraserRow->addWidget(_partialSwitch);
  row.addWidget(_eraserControl);
  // Both controls set the same opacity; rebuild decides how many of them the current tool shows.
  for (int control = 0; control < 2; ++control) {
    auto* opacity = new OpacityControl([this](int value) { _actions.chooseOpacity(value); }, this);
    row.addWidget(opacity);
    _opacityControls.push_back(opacity);
  }
}

void DrawingToolBar::rebuild(const DrawingPageState& state) {
  for (size_t index = 0; index < _toolButtons.size(); ++index)
    paintIcon(*_toolButtons[index], allToolTypes[index] == state.activeTool ? kPrimary : kIdleTool);
  // A stroke colour outside the palette leaves every disc without a ring. setChecked does not emit
  // clicked, so no signal needs blocking here.
  for (size_t index = 0; index < _colorDiscs.size(); ++index)
    _colorDiscs[index]->setChecked(paletteColors()[index] == state.strokeColor);
  _eraserControl->setVisible(state.activeTool == ToolType::eraser);
  {
    // Without the blocker, showing the state's mode would report it back as a new choice.
    const QSignalBlocker quiet(_partialSwitch);
    _partialSwitch->setChecked(state.eraserMode == EraserMode::partial);
  }
  const int opacityControls = toolPreset(state.activeTool).opacityControls;
  for (int index = 0; index < int(_opacityControls.size()); ++index) {
    // Shows the first controls up to the preset's count: one for the pen, two for the marker, none
    // for the eraser.
    _opacityControls[index]->setVisible(index < opacityControls);
    _opacityControls[index]->display(state.strokeOpacity);
  }
}

void DrawingToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kGround);
  painter.fillRect(QRect(0, 0, width(), 1), kRule);
}

}  // namespace draw_demo
