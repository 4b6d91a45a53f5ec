/*
 * Builds a column of tool buttons and keeps their look and settings panel in step with the
 * controller's current tool. A tap never restyles a button itself: it sets the tool on the
 * controller, and the observer of that value starts the highlight easing, whose ticks restyle the
 * buttons. The pens' colour observers and a palette change lead to the same restyling. Buttons,
 * highlights, glyphs and tools are parallel lists sharing one index, so they have to keep the same
 * length and order.
 */
#include "pages/review/review_draft_tool_bar.h"

#include <QEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/draw_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/review_draft_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/review/review_draft_tool_setting_placement.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/lasso_setting_panel.h"
#include "pages/study/tool_panel_host.h"
#include "toolkit/rx/observe.h"

#include <cmath>

namespace {

// Glyph i belongs to kTools[i]; _restyle reads both with one index.
constexpr char32_t kGlyphs[] = {0xe3c9, 0xe150, 0xe22b, 0xf0ff, 0xe155, 0xe925};
// The order has to follow the enumerators' numeric values, since button() and highlightOf() index
// their lists, filled in this order, by the tool's value.
constexpr ReviewDraftTool kTools[] = {ReviewDraftTool::pen,    ReviewDraftTool::ballPointPen, ReviewDraftTool::marker,
                                      ReviewDraftTool::eraser, ReviewDraftTool::lasso,        ReviewDraftTool::pan};

// A button's fill and border, unselected and selected, per theme.
constexpr QRgb kLooks[2][2][2] = {
    // Light: unselected, selected.
    {{qRgba(255, 255, 255, 150), qRgba(0, 0, 0, 20)}, {0xFFDCEBFF, 0xFF3B82F6}},
    // Dark.
    {{qRgba(255, 255, 255, 14), qRgba(255, 255, 255, 24)}, {0xFF2F6FD6, 0xFF8DB8FF}}};

// Mixes each channel, alpha included, on its own and rounds to the nearest: alpha 150 towards 255
// at t = 0.5 is 202.5, so 203.
QColor blend(QRgb from, QRgb to, double t) {
  const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  return QColor(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)),
                mix(qAlpha(from), qAlpha(to)));
}

// Alpha is written as a whole number from 0 to 255, which Qt style sheets accept.
QString rgba(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

}  // namespace

ReviewDraftToolBar::ReviewDraftToolBar(std::shared_ptr<ReviewDraftController> controller,
                                       std::shared_ptr<DrawController> draw, std::shared_ptr<LassoController> lasso,
                                       QWidget* parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _draw(std::move(draw)),
      _lasso(std::move(lasso)),
      _panels(std::make_unique<ToolPanelHost>(*this)) {
  // 56 is a 36 pixel button plus the 10 pixel margin on each side, so changing one of these means
  // changing the others.
  setFixedWidth(barWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(4);
  for (const ReviewDraftTool tool : kTools) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("review_draft_tool_%1").arg(int(tool)));
    button->setToolTip(toolName(tool));
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this, tool] { _handleToolTap(tool); });
    // The button was made without a parent; the layout, installed on this widget, gives it one and
    // with it an owner.
    column->addWidget(button);
    _buttons.push_back(button);
  }
  // The starting tool is fully highlighted from the outset, with no easing.
  for (const ReviewDraftTool tool : kTools) _highlight.push_back(tool == _controller->currentTool.value() ? 1 : 0);
  _highlightAnimation.setDuration(highlightMillis);
  _highlightAnimation.setStartValue(0.0);
  _highlightAnimation.setEndValue(1.0);
  connect(&_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    for (size_t i = 0; i < _highlight.size(); ++i) {
      const double target = kTools[i] == _controller->currentTool.value() ? 1 : 0;
      // Eases from the value held when the tool changed to the target: a button caught at 0.6 and
      // now selected stands at 0.8 halfway through.
      _highlight[i] = _highlightFrom[i] + (target - _highlightFrom[i]) * value.toDouble();
    }
    _restyle();
  });
  tk::observe(this, _controller->currentTool, [this](ReviewDraftTool) { _easeHighlight(); });
  // Without a draw controller there are no ink colours to follow, and the pens take the plain icon
  // colour in _restyle.
  if (_draw) {
    for (PathSetting* setting : {&_draw->penSetting, &_draw->ballPointPenSetting, &_draw->markerSetting}) {
      tk::observe(this, setting->color, [this](QRgb) { _restyle(); });
    }
  }
  _restyle();
}

// The destructor's body runs before the members are destroyed, so the panel host can still be used
// here.
ReviewDraftToolBar::~ReviewDraftToolBar() { _hideToolSetting(); }

QWidget* ReviewDraftToolBar::openSettingPanel() const { return _panels->panel(); }

QString ReviewDraftToolBar::toolName(ReviewDraftTool tool) {
  switch (tool) {
    case ReviewDraftTool::pen: return QStringLiteral("钢笔");
    case ReviewDraftTool::ballPointPen: return QStringLiteral("圆珠笔");
    case ReviewDraftTool::marker: return QStringLiteral("马克笔");
    case ReviewDraftTool::eraser: return QStringLiteral("橡皮擦");
    case ReviewDraftTool::lasso: return QStringLiteral("套索");
    case ReviewDraftTool::pan: return QStringLiteral("平移");
  }
  return {};
}

// Choosing another tool closes the panel first, so that it doesn't stay open for a tool no longer
// current.
void ReviewDraftToolBar::_handleToolTap(ReviewDraftTool tool) {
  if (tool != _controller->currentTool.value()) {
    _hideToolSetting();
    return _controller->setCurrentTool(tool);
  }
  if (tool == ReviewDraftTool::pan) return;
  // _openTool alone is not enough: if the panel has closed without _hideToolSetting, the tool is
  // still remembered, and this tap has to open the panel again.
  if (_openTool == tool && _panels->isOpen()) return _hideToolSetting();
  _showToolSetting(tool);
}

void ReviewDraftToolBar::_showToolSetting(ReviewDraftTool tool) {
  QToolButton* anchorButton = button(tool);
  // The middle of the button's left edge.
  const QPoint anchor = anchorButton->mapToGlobal(QPoint(0, anchorButton->height() / 2));
  // The rule is set before the panel is shown and holds its own copy of the height, so it depends
  // on none of this call's locals.
  _panels->setLayoutRule([height = ReviewDraftToolSettingPlacement::assumedHeight(tool)](QPointF at, QSizeF window) {
    return ReviewDraftToolSettingPlacement::resolve(at, window, height);
  });
  switch (tool) {
    case ReviewDraftTool::pen: BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::pen); break;
    case ReviewDraftTool::ballPointPen:
      BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::ballPointPen);
      break;
    case ReviewDraftTool::marker: BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::marker); break;
    case ReviewDraftTool::eraser: EraserSettingPanel::show(*_panels, _draw, anchor); break;
    case ReviewDraftTool::lasso: LassoSettingPanel::show(*_panels, anchor, _lasso); break;
    // Leaves before _openTool is set, as no panel was opened.
    case ReviewDraftTool::pan: return;
  }
  _openTool = tool;
}

void ReviewDraftToolBar::_hideToolSetting() {
  _panels->hide();
  _openTool.reset();
}

// Starts from the highlights as they stand, so a change of tool in mid-ease doesn't jump. Starting
// a running animation does nothing in Qt, hence the stop first.
void ReviewDraftToolBar::_easeHighlight() {
  _highlightFrom = _highlight;
  _highlightAnimation.stop();
  _highlightAnimation.start();
}

// Runs on each animation tick as well as on colour and theme changes. Fill and border follow the
// eased highlight, while the icon's colour switches at once.
void ReviewDraftToolBar::_restyle() {
  const bool dark = HomeDesign::isDark(*this);
  for (size_t i = 0; i < _buttons.size(); ++i) {
    const ReviewDraftTool tool = kTools[i];
    const bool selected = tool == _controller->currentTool.value();
    // The pens show their ink; the other tools keep their own colours.
    QColor ink = dark ? QColor::fromRgba(0xFFD7E2F2) : QColor::fromRgba(0xFF4B4B4B);
    if (_draw && tool == ReviewDraftTool::pen) ink = QColor::fromRgba(_draw->penSetting.color.value());
    if (_draw && tool == ReviewDraftTool::ballPointPen) ink = QColor::fromRgba(_draw->ballPointPenSetting.color.value());
    if (_draw && tool == ReviewDraftTool::marker) ink = QColor::fromRgba(_draw->markerSetting.color.value());
    if (selected && tool == ReviewDraftTool::pan) ink = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF35528F);
    _buttons[i]->setIcon(HomeIcon::icon(kGlyphs[i], 22, ink));
    const auto& looks = kLooks[dark ? 1 : 0];
    _buttons[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                   .arg(rgba(blend(looks[0][0], looks[1][0], _highlight[i])),
                                        rgba(blend(looks[0][1], looks[1][1], _highlight[i]))));
  }
}

void ReviewDraftToolBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The buttons' icons and style sheets hold fixed colours, so they have to be rebuilt for a new
  // theme; paintEvent asks for the theme each time.
  if (event->type() == QEvent::PaletteChange) _restyle();
}

void ReviewDraftToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = HomeDesign::isDark(*this);
  QColor fill = dark ? QColor::fromRgba(0xFF1E2735) : QColor::fromRgba(0xFFF1EEE8);
  // In the light theme the fill is translucent, so what lies behind the bar shows through.
  if (!dark) fill.setAlpha(121);
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(fill);
  // The half pixel inset keeps the 1 pixel border whole inside the widget: at width 56 its centre
  // runs from 0.5 to 55.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
