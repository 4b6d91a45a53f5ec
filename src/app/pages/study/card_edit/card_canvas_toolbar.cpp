/*
 * Builds the card editor's tool bar and turns taps into changes of the editor's tool state. Three
 * mapping functions translate a bar tool into its icon, its canvas tool and its draw tool. The
 * constructor subscribes to the tools, pen colours, history and input mode, and each notice runs
 * refresh(), which derives the look of the buttons from the current state. A tap goes through
 * _handleCardCanvasToolTapAsync(), which either toggles the setting panel of the current tool or
 * selects and saves a new one.
 */
#include "pages/study/card_edit/card_canvas_toolbar.h"

#include "controllers/card_canvas_tool_state.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/card_edit/card_canvas_tool_panels.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/tool_panel_host.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace {

DocumentTool documentToolOfCardTool(_CardCanvasTool tool) {
  switch (tool) {
    case _CardCanvasTool::pen:
      return DocumentTool::pen;
    case _CardCanvasTool::ballPointPen:
      return DocumentTool::ballPointPen;
    case _CardCanvasTool::marker:
      return DocumentTool::marker;
    case _CardCanvasTool::eraser:
      return DocumentTool::eraser;
    case _CardCanvasTool::text:
      return DocumentTool::text;
    case _CardCanvasTool::picture:
      return DocumentTool::picture;
    case _CardCanvasTool::lasso:
      return DocumentTool::lasso;
    case _CardCanvasTool::tape:
      return DocumentTool::tage;
    case _CardCanvasTool::camera:
      return DocumentTool::camera;
  }
  return DocumentTool::pen;
}

// The camera has no canvas tool and gives nullopt. It can therefore never count as selected, and
// code that dereferences the result must rule the camera out first.
std::optional<InfiniteCanvasToolType> canvasToolOf(_CardCanvasTool tool) {
  switch (tool) {
    case _CardCanvasTool::pen:
      return InfiniteCanvasToolType::pen;
    case _CardCanvasTool::ballPointPen:
      return InfiniteCanvasToolType::ballPointPen;
    case _CardCanvasTool::marker:
      return InfiniteCanvasToolType::marker;
    case _CardCanvasTool::eraser:
      return InfiniteCanvasToolType::eraser;
    case _CardCanvasTool::text:
      return InfiniteCanvasToolType::text;
    case _CardCanvasTool::picture:
      return InfiniteCanvasToolType::picture;
    case _CardCanvasTool::lasso:
      return InfiniteCanvasToolType::lasso;
    case _CardCanvasTool::tape:
      return InfiniteCanvasToolType::tape;
    case _CardCanvasTool::camera:
      return std::nullopt;
  }
  return std::nullopt;
}

// The eraser counts as a draw tool beside the three pens, so callers that want an ink colour or a
// brush panel have to exclude it themselves. Text, picture, lasso, tape and camera have no draw
// tool.
std::optional<DrawToolType> drawToolOfCardTool(_CardCanvasTool tool) {
  switch (tool) {
    case _CardCanvasTool::pen:
      return DrawToolType::pen;
    case _CardCanvasTool::ballPointPen:
      return DrawToolType::ballPointPen;
    case _CardCanvasTool::marker:
      return DrawToolType::marker;
    case _CardCanvasTool::eraser:
      return DrawToolType::eraser;
    default:
      return std::nullopt;
  }
}

QColor toolbarIconColor(bool dark) { return dark ? QColor(0xFFE8EEF8) : QColor(0xFF1E1E1E); }

QFrame* toolbarDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedSize(1, 18);
  return line;
}

}  // namespace

const std::vector<_CardCanvasToolInfo>& CardCanvasToolbar::tools() {
  static const std::vector<_CardCanvasToolInfo> list = {
      {_CardCanvasTool::pen, QStringLiteral("钢笔"), QStringLiteral("card_canvas_tool_pen")},
      {_CardCanvasTool::ballPointPen, QStringLiteral("圆珠笔"), QStringLiteral("card_canvas_tool_ball_point_pen")},
      {_CardCanvasTool::marker, QStringLiteral("马克笔"), QStringLiteral("card_canvas_tool_marker")},
      {_CardCanvasTool::eraser, QStringLiteral("橡皮擦"), QStringLiteral("card_canvas_tool_eraser")},
      {_CardCanvasTool::text, QStringLiteral("文本"), QStringLiteral("card_canvas_tool_text")},
      {_CardCanvasTool::picture, QStringLiteral("图片"), QStringLiteral("card_canvas_tool_picture")},
      {_CardCanvasTool::lasso, QStringLiteral("套索"), QStringLiteral("card_canvas_tool_lasso")},
      {_CardCanvasTool::tape, QStringLiteral("胶带"), QStringLiteral("card_canvas_tool_tape")},
      {_CardCanvasTool::camera, QStringLiteral("拍照"), QStringLiteral("card_canvas_tool_camera")},
  };
  return list;
}

CardCanvasToolbar::CardCanvasToolbar(CardEditDialog& editor, QWidget* parent) : QWidget(parent), _editor(editor) {
  setObjectName(QStringLiteral("card_canvas_tool_settings_loading"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  _undo = _buildHistoryToolbarButton(QStringLiteral("card_edit_undo"), QStringLiteral("撤销"));
  _redo = _buildHistoryToolbarButton(QStringLiteral("card_edit_redo"), QStringLiteral("重做"));
  _drawMode = _buildHistoryToolbarButton(QStringLiteral("card_canvas_draw_mode_toggle"), QString());
  connect(_undo, &QToolButton::clicked, this,
          [this] { tk::detach(_editor._undoCardEditChangeAsync(), QStringLiteral("undoing in the card editor")); });
  connect(_redo, &QToolButton::clicked, this,
          [this] { tk::detach(_editor._redoCardEditChangeAsync(), QStringLiteral("redoing in the card editor")); });
  connect(_drawMode, &QToolButton::clicked, this, [this] { _toggleCardCanvasDrawMode(); });
  row->addWidget(_undo);
  row->addWidget(_redo);
  _dividers = {toolbarDivider(this), toolbarDivider(this)};
  row->addWidget(_dividers[0]);
  row->addWidget(_drawMode);
  row->addWidget(_dividers[1]);
  for (const auto& info : tools()) {
    auto* button = new QToolButton(this);
    button->setObjectName(info.key);
    button->setToolTip(info.label);
    button->setFixedSize(int(buttonSize), int(buttonSize));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    // A click flips a checkable button by itself. The tap handler ends in refresh() whenever the
    // tool bar still exists, which sets the check mark back to what the tool state says.
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this, tool = info.tool] {
      tk::detach(_handleCardCanvasToolTapAsync(tool), QStringLiteral("choosing a card canvas tool"));
    });
    _canvasToolButtons[info.tool] = button;
    row->addWidget(button);
  }
  row->addStretch();

  const auto state = _editor.toolState();
  const auto again = [this](const auto&) { refresh(); };
  _watchers.push_back(state->currentTool.subscribe(again));
  _watchers.push_back(state->currentDrawTool.subscribe(again));
  for (PathSetting* pen : {&state->penSetting, &state->ballPointPenSetting, &state->markerSetting})
    _watchers.push_back(pen->color.subscribe(again));
  // Either controller may be missing. Without the command manager undo and redo stay disabled, and
  // without the draw controller the input mode button does nothing.
  if (const auto commands = registeredController<CommandManager>())
    _watchers.push_back(commands->undoRedoRevision.subscribe(again));
  if (const auto draw = registeredController<DrawController>()) _watchers.push_back(draw->drawMode.subscribe(again));
}

QToolButton* CardCanvasToolbar::_buildHistoryToolbarButton(const QString& key, const QString& tooltip) {
  auto* button = new QToolButton(this);
  button->setObjectName(key);
  button->setToolTip(tooltip);
  button->setFixedSize(int(buttonSize), int(buttonSize));
  button->setIconSize(QSize(21, 21));
  button->setAutoRaise(true);
  return button;
}

// Throws for a tool without a button; tools() lists every value of the enum, so each has one.
QToolButton* CardCanvasToolbar::button(_CardCanvasTool tool) const { return _canvasToolButtons.at(tool); }

// Safe to call as often as needed: it reads the editor, the controllers and the tool state afresh
// and keeps nothing between calls. Whoever changes one of these without a watched value has to
// call it.
void CardCanvasToolbar::refresh() {
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QColor foreground = toolbarIconColor(dark);
  const QString divider = QStringLiteral("background: %1;").arg(CardEditDialog::borderColor(dark).name());
  for (QFrame* line : _dividers)
    if (line->styleSheet() != divider) line->setStyleSheet(divider);
  // The object name doubles as a marker of whether the stored tool settings have been loaded.
  setObjectName(_editor.areToolSettingsLoaded() ? QStringLiteral("card_canvas_tool_settings_ready")
                                                : QStringLiteral("card_canvas_tool_settings_loading"));
  const auto commands = registeredController<CommandManager>();
  // History is blocked while a content is being stored, while the editor runs its own undo or
  // redo, and while the command manager runs one started elsewhere.
  const bool idle = !_editor.isContentBusy() && !_editor.isHistoryActionRunning() &&
                    !(commands && commands->isUndoingOrRedoing());
  _undo->setEnabled(idle && commands && commands->undoListLength() > 0);
  _redo->setEnabled(idle && commands && commands->redoListLength() > 0);
  _undo->setIcon(documentToolbarIcon(DocumentToolbarIcon::undo, foreground));
  _redo->setIcon(documentToolbarIcon(DocumentToolbarIcon::redo, foreground));
  const auto draw = registeredController<DrawController>();
  const bool finger = draw && draw->drawMode.value() == DrawMode::finger;
  _drawMode->setEnabled(!_editor.isContentBusy());
  _drawMode->setIcon(studyDetailIcon(finger ? StudyDetailIcon::hand : StudyDetailIcon::pen, foreground, 21));
  _drawMode->setToolTip(finger ? QStringLiteral("切换为触控笔模式") : QStringLiteral("切换为手指模式"));
  const auto state = _editor.toolState();
  for (const auto& [tool, button] : _canvasToolButtons) {
    std::optional<QColor> ink;
    // Only the three pens show their ink in the icon; for the eraser and the tools without a draw
    // tool, ink stays empty.
    if (const auto drawTool = drawToolOfCardTool(tool); drawTool && *drawTool != DrawToolType::eraser)
      ink = QColor::fromRgba(state->getPathSettingByTool(*drawTool).color.value());
    button->setIcon(documentToolIcon(documentToolOfCardTool(tool), foreground, ink));
    button->setChecked(_isCardCanvasToolSelected(tool));
  }
}

// A tool with a draw tool must match twice. With the canvas tool on pen but the draw tool on
// marker, neither button is checked; text or lasso needs the canvas tool alone.
bool CardCanvasToolbar::_isCardCanvasToolSelected(_CardCanvasTool tool) const {
  const auto state = _editor.toolState();
  const auto current = state->currentTool.value();
  const auto canvasTool = canvasToolOf(tool);
  if (!current || !canvasTool || *current != *canvasTool) return false;
  const auto drawTool = drawToolOfCardTool(tool);
  return !drawTool || state->currentDrawTool.value() == *drawTool;
}

// Has to agree with _buildCanvasToolSettingPanel(), which returns no panel for the same three
// tools.
bool CardCanvasToolbar::_usesCompactCanvasToolSetting(_CardCanvasTool tool) {
  return tool != _CardCanvasTool::text && tool != _CardCanvasTool::picture && tool != _CardCanvasTool::camera;
}

QCoro::Task<void> CardCanvasToolbar::_handleCardCanvasToolTapAsync(_CardCanvasTool tool) {
  const QPointer<CardCanvasToolbar> self(this);
  // A tap during loading waits, so that it acts on the loaded settings. The tool bar may be
  // destroyed meanwhile, hence the check of self before any member is used.
  if (const auto& load = _editor.toolSettingsLoad()) co_await *load;
  if (!self) co_return;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (_isCardCanvasToolSelected(tool) && _usesCompactCanvasToolSetting(tool)) {
    _toggleCanvasToolSetting(tool);
    refresh();
    co_return;
  }
  // From here on a different tool was tapped, or one without settings, so a panel left open would
  // belong to the wrong tool.
  _hideCanvasToolSetting();
  const auto state = _editor.toolState();
  if (tool == _CardCanvasTool::camera) {
    // The camera leaves the tool state alone: the current tool stays selected, and the notice
    // appears only if a canvas is selected.
    if (_editor.selectedCanvasContentId()) StudyDetailNotice::show(_editor, QStringLiteral("提示\n仅移动端支持拍照"));
    refresh();
    co_return;
  }
  if (const auto drawTool = drawToolOfCardTool(tool)) {
    // With the draw tool set first, a watcher of currentTool already finds the draw tool that goes
    // with it.
    state->currentDrawTool.set(*drawTool);
    state->currentTool.set(canvasToolOf(tool));
  } else {
    // The camera returned above, so the optional holds a value here.
    state->setCanvasTool(*canvasToolOf(tool));
  }
  _persistCardCanvasToolSettings();
  refresh();
}

void CardCanvasToolbar::_persistCardCanvasToolSettings() { _editor.toolState()->saveSettingsAsync(); }

void CardCanvasToolbar::_toggleCardCanvasDrawMode() {
  const auto draw = registeredController<DrawController>();
  if (!draw) return;
  // Any mode other than stylus switches to stylus.
  const DrawMode next = draw->drawMode.value() == DrawMode::stylus ? DrawMode::finger : DrawMode::stylus;
  tk::detach(draw->setDrawModeAsync(next), QStringLiteral("switching the input mode"));
}

void CardCanvasToolbar::_toggleCanvasToolSetting(_CardCanvasTool tool) {
  // The remembered tool alone does not prove that its panel is still up, so the host is asked too.
  if (_openCanvasToolSetting == tool && _editor.toolPanelHost().isOpen()) {
    _hideCanvasToolSetting();
  } else {
    _showCanvasToolSetting(tool);
  }
}

void CardCanvasToolbar::_showCanvasToolSetting(_CardCanvasTool tool) {
  QToolButton* anchorButton = button(tool);
  if (!anchorButton->isVisible()) return;
  // The middle of the button's lower edge in screen coordinates; for a button 35 wide and high
  // this is the local point (17, 35), as the division drops the half.
  const QPoint anchor = anchorButton->mapToGlobal(QPoint(anchorButton->width() / 2, anchorButton->height()));
  ToolPanelHost& host = _editor.toolPanelHost();
  // The panel is built before the host is touched, so a tool without one leaves the host as it
  // was.
  QWidget* panel = _buildCanvasToolSettingPanel(tool);
  if (!panel) return;
  host.hide();
  host.show(panel, host.resolveLayout(anchor, 0));
  _openCanvasToolSetting = tool;
}

void CardCanvasToolbar::_hideCanvasToolSetting() {
  _editor.toolPanelHost().hide();
  _openCanvasToolSetting.reset();
}

QWidget* CardCanvasToolbar::_buildCanvasToolSettingPanel(_CardCanvasTool tool) {
  ToolPanelHost& host = _editor.toolPanelHost();
  // Takes the three pens; the eraser is a draw tool as well but has a panel of its own in the
  // switch below.
  if (const auto drawTool = drawToolOfCardTool(tool); drawTool && *drawTool != DrawToolType::eraser)
    return buildCardBrushSettingPanel(host, _editor.toolState(), *drawTool);
  switch (tool) {
    case _CardCanvasTool::eraser:
      return buildCardEraserSettingPanel(host, _editor.toolState());
    case _CardCanvasTool::lasso:
      return buildCardLassoSettingPanel(host, _editor.toolState());
    case _CardCanvasTool::tape:
      return buildCardTapeSettingPanel(host, _editor.toolState());
    default:
      return nullptr;
  }
}
