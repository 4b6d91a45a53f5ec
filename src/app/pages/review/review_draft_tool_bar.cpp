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
#include "pages/study/brush_setting_panel.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/lasso_setting_panel.h"
#include "pages/study/tool_panel_host.h"
#include "toolkit/rx/observe.h"

namespace {

constexpr char32_t kGlyphs[] = {0xe3c9, 0xe150, 0xe22b, 0xf0ff, 0xe155, 0xe925};
constexpr ReviewDraftTool kTools[] = {ReviewDraftTool::pen,    ReviewDraftTool::ballPointPen, ReviewDraftTool::marker,
                                      ReviewDraftTool::eraser, ReviewDraftTool::lasso,        ReviewDraftTool::pan};

}  // namespace

ReviewDraftToolBar::ReviewDraftToolBar(std::shared_ptr<ReviewDraftController> controller,
                                       std::shared_ptr<DrawController> draw, std::shared_ptr<LassoController> lasso,
                                       QWidget* parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _draw(std::move(draw)),
      _lasso(std::move(lasso)),
      _panels(std::make_unique<ToolPanelHost>(*this)) {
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
    column->addWidget(button);
    _buttons.push_back(button);
  }
  tk::observe(this, _controller->currentTool, [this](ReviewDraftTool) { _restyle(); });
  if (_draw) {
    for (PathSetting* setting : {&_draw->penSetting, &_draw->ballPointPenSetting, &_draw->markerSetting}) {
      tk::observe(this, setting->color, [this](QRgb) { _restyle(); });
    }
  }
  _restyle();
}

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

void ReviewDraftToolBar::_handleToolTap(ReviewDraftTool tool) {
  if (tool != _controller->currentTool.value()) {
    _hideToolSetting();
    return _controller->setCurrentTool(tool);
  }
  if (tool == ReviewDraftTool::pan) return;
  if (_openTool == tool && _panels->isOpen()) return _hideToolSetting();
  _showToolSetting(tool);
}

void ReviewDraftToolBar::_showToolSetting(ReviewDraftTool tool) {
  QToolButton* anchorButton = button(tool);
  // The middle of the button's left edge.
  const QPoint anchor = anchorButton->mapToGlobal(QPoint(0, anchorButton->height() / 2));
  switch (tool) {
    case ReviewDraftTool::pen: BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::pen); break;
    case ReviewDraftTool::ballPointPen:
      BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::ballPointPen);
      break;
    case ReviewDraftTool::marker: BrushSettingPanel::show(*_panels, _draw, anchor, DrawToolType::marker); break;
    case ReviewDraftTool::eraser: EraserSettingPanel::show(*_panels, _draw, anchor); break;
    case ReviewDraftTool::lasso: LassoSettingPanel::show(*_panels, anchor, _lasso); break;
    case ReviewDraftTool::pan: return;
  }
  _openTool = tool;
}

void ReviewDraftToolBar::_hideToolSetting() {
  _panels->hide();
  _openTool.reset();
}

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
    _buttons[i]->setStyleSheet(
        selected ? (dark ? QStringLiteral("QToolButton { background: #2F6FD6; border: 1px solid #8DB8FF; border-radius: 12px; }")
                         : QStringLiteral("QToolButton { background: #DCEBFF; border: 1px solid #3B82F6; border-radius: 12px; }"))
                 : (dark ? QStringLiteral("QToolButton { background: rgba(255,255,255,14); border: 1px solid "
                                          "rgba(255,255,255,24); border-radius: 12px; }")
                         : QStringLiteral("QToolButton { background: rgba(255,255,255,150); border: 1px solid "
                                          "rgba(0,0,0,20); border-radius: 12px; }")));
  }
}

void ReviewDraftToolBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) _restyle();
}

void ReviewDraftToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = HomeDesign::isDark(*this);
  QColor fill = dark ? QColor::fromRgba(0xFF1E2735) : QColor::fromRgba(0xFFF1EEE8);
  if (!dark) fill.setAlpha(121);
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
