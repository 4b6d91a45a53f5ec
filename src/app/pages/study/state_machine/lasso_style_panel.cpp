/*
 * Builds a draggable panel on a layer over the window and turns input on it into calls of the
 * owner's actions. The constructor stores the actions before _buildSurface, which copies the
 * cancel and confirm ones into their buttons. After that, control runs in a circle: a slider move,
 * slot tap or header drag only reports a value, and the panel shows it once the owner calls
 * rebuild with a new View. The event filter keeps presses on the panel's background from reaching
 * mousePressEvent, which reports them as outside.
 */
#include "pages/study/state_machine/lasso_style_panel.h"

#include "pages/study/state_machine/lasso_style_color_slot.h"
#include "pages/study/tool_bar_helper.h"
#include "toolkit/ui/overlay_host.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int margin = 16;
constexpr int screenEdge = 12;
constexpr int slotGap = 12;
// The slider counts hundredths of a millimetre.
constexpr double sliderSteps = 100;
// On the slider the range from 0.5 to 10 mm becomes 50 to 1000.
constexpr double thinnestStroke = 0.5;
constexpr double thickestStroke = 10;
constexpr QRgb sliderColor = 0xFFFF9800;
constexpr QRgb dragIndicatorColor = 0xFF757575;

// Alpha is written as 0 to 255, which Qt's style sheets accept: sliderColor becomes
// rgba(255,152,0,255).
QString css(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QLabel* label(const QString& text, int size, QWidget* parent, bool bold = false) {
  auto* shown = new QLabel(text, parent);
  QFont font = shown->font();
  font.setPixelSize(size);
  font.setBold(bold);
  shown->setFont(font);
  return shown;
}

// Six dots in two columns, 18 pixels square.
QLabel* dragIndicator(QWidget* parent) {
  const qreal ratio = parent->devicePixelRatioF();
  // At a ratio of 2 this is 36 pixels square, yet the painter still works in 18 by 18 units
  // because the pixmap carries its ratio.
  QPixmap dots(QSize(18, 18) * ratio);
  dots.setDevicePixelRatio(ratio);
  dots.fill(Qt::transparent);
  QPainter painter(&dots);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(dragIndicatorColor));
  for (const double x : {6.5, 11.5})
    for (const double y : {4.0, 9.0, 14.0}) painter.drawEllipse(QPointF(x, y), 1.6, 1.6);
  // Painting has to end before the label takes the pixmap.
  painter.end();
  auto* icon = new QLabel(parent);
  icon->setPixmap(dots);
  icon->setFixedSize(18, 18);
  return icon;
}

QString formattedWidth(double width) { return QStringLiteral("粗细 %1 mm").arg(width, 0, 'f', 1); }

}  // namespace

LassoStylePanel::LassoStylePanel(QWidget& context, Actions actions)
    : QWidget(context.window()), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("lassoStylePanel"));
  _buildSurface();
  tk::OverlayHost::coverWindow(context, this);
}

void LassoStylePanel::_buildSurface() {
  _surface = new QWidget(this);
  _surface->setObjectName(QStringLiteral("lassoStyleSurface"));
  _surface->setAttribute(Qt::WA_StyledBackground);
  _surface->setFixedWidth(panelWidth);
  // A style sheet keeps its children from the palette: their colours are named here.
  _surface->setStyleSheet(
      QStringLiteral("#lassoStyleSurface { background: %1; border: 1px solid %2; border-radius: 18px; }"
                     "#lassoStyleSurface QLabel { color: %3; }"
                     "#lassoStyleSurface QPushButton { color: %4; background: transparent; border: none;"
                     " padding: 6px 14px; border-radius: 8px; }"
                     "#lassoStyleSurface QPushButton:default { color: white; background: %4; }")
          .arg(css(ToolBarHelper::toolSettingSurfaceColor(*this)), css(ToolBarHelper::toolSettingBorderColor(*this)),
               css(palette().color(QPalette::WindowText)), css(ToolBarHelper::toolSettingAccentColor(*this))));
  auto* shadow = new QGraphicsDropShadowEffect(_surface);
  shadow->setColor(QColor::fromRgba(0x33000000));
  shadow->setOffset(0, 8);
  shadow->setBlurRadius(18);
  _surface->setGraphicsEffect(shadow);
  // A press on the panel's own background is no press outside it.
  _surface->installEventFilter(this);

  auto* column = new QVBoxLayout(_surface);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(0);

  _header = new QWidget(_surface);
  _header->setCursor(Qt::SizeAllCursor);
  _header->installEventFilter(this);
  auto* headerRow = new QHBoxLayout(_header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(label(QStringLiteral("样式工具"), 18, _header, true), 1);
  headerRow->addWidget(dragIndicator(_header));
  column->addWidget(_header);
  column->addSpacing(12);

  _widthLabel = label(QString(), 16, _surface);
  column->addWidget(_widthLabel);
  _slider = new QSlider(Qt::Horizontal, _surface);
  _slider->setRange(int(thinnestStroke * sliderSteps), int(thickestStroke * sliderSteps));
  _slider->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: #E0E0E0; border-radius: 2px; }"
      "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
      "QSlider::handle:horizontal { background: %1; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px; }"
      "QSlider::sub-page:horizontal:disabled, QSlider::handle:horizontal:disabled { background: #BDBDBD; }")
                             .arg(css(QColor::fromRgba(sliderColor))));
  connect(_slider, &QSlider::valueChanged, this, [this](int value) {
    if (_actions.strokeWidthChanged) _actions.strokeWidthChanged(value / sliderSteps);
  });
  column->addWidget(_slider);

  auto* divider = new QFrame(_surface);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(24);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(ToolBarHelper::toolSettingBorderColor(*this))));
  column->addWidget(divider);

  column->addWidget(label(QStringLiteral("颜色"), 16, _surface));
  column->addSpacing(12);
  _slotArea = new QWidget(_surface);
  auto* grid = new QGridLayout(_slotArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(slotGap);
  grid->setVerticalSpacing(slotGap);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(_slotArea);
  column->addSpacing(12);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  const auto button = [&](const QString& label, const std::function<void()>& action) {
    auto* made = new QPushButton(label, _surface);
    // The lambda holds its own copy of the action, as the reference parameter doesn't outlive this
    // call. An empty action makes the click do nothing.
    connect(made, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
    buttons->addWidget(made);
    return made;
  };
  _cancel = button(QStringLiteral("取消"), _actions.cancel);
  _cancel->setFlat(true);
  buttons->addSpacing(8);
  _confirm = button(QStringLiteral("确定"), _actions.confirm);
  _confirm->setDefault(true);
  column->addLayout(buttons);
}

void LassoStylePanel::rebuild(const View& view) {
  // The label shows the width unclamped: a stroke of 12 mm reads 12.0 while the slider stands at
  // its end, 10.
  _widthLabel->setText(formattedWidth(view.strokeWidth));
  {
    // Without the blocker, setValue would report back as if the user had moved the slider, and the
    // owner would receive the rounded or clamped value: 10 for a stroke of 12, 1.23 for one of
    // 1.234.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(int(std::lround(std::clamp(view.strokeWidth, thinnestStroke, thickestStroke) * sliderSteps)));
  }
  _slider->setEnabled(view.widthEditable);
  _rebuildSlots(view);
  _surface->setEnabled(!view.busy);
  _surface->adjustSize();
  _surface->move(view.position.value_or(defaultPosition(size())).toPoint());
}

void LassoStylePanel::_rebuildSlots(const View& view) {
  auto* grid = static_cast<QGridLayout*>(_slotArea->layout());
  // Slots are reused, and removed only from the back, so that the index each one captured for
  // slotTapped stays equal to its place in _slots.
  while (_slots.size() > view.slots.size()) {
    delete _slots.back();
    _slots.pop_back();
  }
  // (320 - 32 + 12) / (30 + 12) gives 7 columns. The added gap makes up for the last column having
  // none after it: seven slots take 282 of the 288 pixels, eight would take 324.
  const int columns = (panelWidth - 2 * margin + slotGap) / (LassoStyleColorSlot::diameter + slotGap);
  while (_slots.size() < view.slots.size()) {
    auto* slot = new LassoStyleColorSlot(_slotArea);
    const int index = int(_slots.size());
    connect(slot, &QAbstractButton::clicked, this, [this, index] {
      if (_actions.slotTapped) _actions.slotTapped(index);
    });
    grid->addWidget(slot, index / columns, index % columns);
    // Shown now, not on a later turn, so that the panel's size counts it.
    slot->show();
    _slots.push_back(slot);
  }
  // An empty chosen equals no index, so then no slot is marked.
  for (std::size_t i = 0; i < _slots.size(); ++i) _slots[i]->setSlot(view.slots[i], view.chosen == int(i));
}

QPointF LassoStylePanel::defaultPosition(QSize window) {
  // Reckons with the nominal defaultHeight, not the surface's real height, so the place doesn't
  // shift with the number of slot rows. A window of 1280 by 800 gives (936, 408).
  return {double(window.width() - panelWidth - 24), double(window.height() - defaultHeight - 32)};
}

QPointF LassoStylePanel::draggedPosition(QPointF position, QPointF delta, QSize window) {
  // The whole width stays inside the window, but downwards only the top 120 pixels have to, which
  // keeps the header within reach. In a window of 1280 by 800, a drag from (936, 408) by (50, 300)
  // ends at (948, 680) instead of (986, 708). The inner max keeps the upper bound from falling
  // below screenEdge in a small window.
  const double x = std::clamp(position.x() + delta.x(), double(screenEdge),
                              std::max(double(screenEdge), double(window.width() - panelWidth - screenEdge)));
  const double y = std::clamp(position.y() + delta.y(), double(screenEdge),
                              std::max(double(screenEdge), double(window.height() - 120)));
  return {x, y};
}

QPointF LassoStylePanel::position() const { return _surface->pos(); }

bool LassoStylePanel::eventFilter(QObject* watched, QEvent* event) {
  // Presses that a label leaves unhandled climb to the surface and stop here too; otherwise they
  // would go on to mousePressEvent and count as outside.
  if (watched == _surface) return event->type() == QEvent::MouseButtonPress || QWidget::eventFilter(watched, event);
  if (watched != _header) return QWidget::eventFilter(watched, event);
  // The cast comes before the type is known, so mouse may be used only in the mouse cases below.
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      _dragFrom = mouse->globalPosition();
      return true;
    case QEvent::MouseMove:
      if (!_dragFrom) return false;
      // Global positions are used because the header moves along with the panel, which would shift
      // local ones under the pointer. Each step is measured from the last event and added to the
      // panel's present place: a press at 500 followed by moves to 510 and 513 reports steps of 10
      // and 3. The owner has to rebuild with the reported position for the panel to follow.
      if (_actions.moved) _actions.moved(draggedPosition(position(), mouse->globalPosition() - *_dragFrom, size()));
      _dragFrom = mouse->globalPosition();
      return true;
    case QEvent::MouseButtonRelease:
      // Ends the drag, so that a later move without a press is ignored.
      _dragFrom.reset();
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void LassoStylePanel::mousePressEvent(QMouseEvent* event) {
  // Presses on the panel's own controls never get here.
  event->accept();
  if (_actions.pressedOutside) _actions.pressedOutside();
}
