/*
 * Builds the document toolbar and turns its presses into tool switches, setting panels, zooming,
 * undo and menu actions. State lives in the registered controllers: a press changes a controller,
 * and the subscriptions made in the constructor bring the change back and restyle the buttons. A
 * press runs through handleToolAction, which checks isToolEnabled, sets the shared canvas tool,
 * handles the immediate actions and then either switches the page tool or, on a second press,
 * opens its settings. What the toolbar can't do itself goes through the optional callbacks in
 * _actions.
 */
#include "pages/study/document_toolbar.h"

#include "controllers/infinite_canvas_controller.h"

#include "controllers/document_controller.h"
#include "controllers/auto_extract_style_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/path_setting.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/ruler_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/auto_extract_setting_panel.h"
#include "pages/study/canvas_background_button.h"
#include "pages/study/document_page_navigation.h"
#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/lasso_setting_panel.h"
#include "pages/study/laser_pointer_setting_panel.h"
#include "pages/study/screenshot_setting_panel.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tape_setting_panel.h"
#include "pages/study/tool_panel_host.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

const QString DocumentToolbar::unavailableTool = QStringLiteral("该工具暂不可用");
const QString DocumentToolbar::unavailableAction = QStringLiteral("该功能暂不可用");

namespace {

// Decides which buttons may carry the underline. The screenshot entry opens a panel too, but it is
// no page tool and so is not highlighted, which the underline also requires.
bool hasSettingPanel(DocumentTool tool) {
  switch (tool) {
    case DocumentTool::autoExtract:
    case DocumentTool::pen:
    case DocumentTool::ballPointPen:
    case DocumentTool::marker:
    case DocumentTool::eraser:
    case DocumentTool::tage:
    case DocumentTool::laserPointer:
    case DocumentTool::lasso:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The controllers looked up here may be absent, so the methods test them before use. The ruler,
// the canvases and the controllers behind the setting panels are looked up at the moment they are
// needed.
DocumentToolbar::DocumentToolbar(QWidget* parent, Actions actions)
    : QWidget(parent),
      _actions(std::move(actions)),
      _documents(registeredController<DocumentController>()),
      _tools(registeredController<PdfToolController>()),
      _factory(registeredController<PageToolFactory>()),
      _draw(registeredController<DrawController>()),
      _commands(registeredController<CommandManager>()),
      _toolPanels(std::make_unique<ToolPanelHost>(*this)) {
  setObjectName(QStringLiteral("document_toolbar"));
  setFixedHeight(barHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 1);
  row->setSpacing(0);
  _pageNavigation = new DocumentPageNavigation(this);
  row->addWidget(_pageNavigation);
  _undo = _iconButton(QStringLiteral("document_undo"), QStringLiteral("撤销"));
  _redo = _iconButton(QStringLiteral("document_redo"), QStringLiteral("重做"));
  // A selection's unsaved edit is stored first, so that one press reverts
  // one action and not the edit before it.
  const auto stepHistory = [this](bool redo) {
    // The controller and the flag are passed as arguments because a coroutine copies its
    // parameters into its frame, whereas captures would die with this temporary lambda at the
    // first suspension. _commands is not tested here: without it both buttons stay disabled.
    tk::detach([](std::shared_ptr<CommandManager> commands, bool redo) -> QCoro::Task<void> {
      co_await commands->flushSelectionsAsync();
      co_await (redo ? commands->commandRedoAsync() : commands->commandUndoAsync());
    }(_commands, redo), redo ? QStringLiteral("redoing") : QStringLiteral("undoing"));
  };
  connect(_undo, &QToolButton::clicked, this, [stepHistory] { stepHistory(false); });
  connect(_redo, &QToolButton::clicked, this, [stepHistory] { stepHistory(true); });
  row->addWidget(_undo);
  row->addWidget(_redo);
  row->addSpacing(6);
  auto* separator = new QWidget(this);
  separator->setObjectName(QStringLiteral("document_toolbar_separator"));
  separator->setFixedSize(1, 24);
  row->addWidget(separator);
  row->addSpacing(6);
  _buildToolsArea(row);
  // The callback is optional and may also return null; in both cases the row simply has no such
  // entry.
  if (QWidget* entry = _actions.trailingEntry ? _actions.trailingEntry(this) : nullptr) row->addWidget(entry);
  row->addWidget(new CanvasBackgroundButton(this));

  // A new document state can change the viewer as well as the enabled tools, so it refreshes
  // everything; the tool and colour subscriptions below restyle the tool buttons alone.
  if (_documents) _subscriptions.push_back(_documents->stateRevision.subscribe([this](qint64) { refresh(); }));
  if (_tools) _subscriptions.push_back(_tools->currentTool.subscribe([this](const auto&) { _refreshTools(); }));
  if (_draw) {
    _subscriptions.push_back(_draw->currentTool.subscribe([this](DrawToolType) { _refreshTools(); }));
    // These three show their colour in the icon's tip, so a colour change has to redraw them. The
    // eraser shows none and is left out.
    for (const DrawToolType type : {DrawToolType::pen, DrawToolType::ballPointPen, DrawToolType::marker}) {
      _subscriptions.push_back(_draw->getPathSettingByTool(type).color.subscribe([this](QRgb) { _refreshTools(); }));
    }
  }
  if (_commands) {
    _subscriptions.push_back(_commands->undoList.changed.connect([this](qsizetype) { _refreshUndoRedo(); }));
    _subscriptions.push_back(_commands->redoList.changed.connect([this](qsizetype) { _refreshUndoRedo(); }));
  }
  // Runs last because it touches the page navigation, the tool buttons, the separator and the undo
  // buttons, which must exist by then.
  refresh();
}

// Defined here, where ToolPanelHost is a complete type, as its unique_ptr needs for deleting it.
DocumentToolbar::~DocumentToolbar() = default;

// The button belongs to the toolbar but is in no layout yet; the caller adds it to the row.
QToolButton* DocumentToolbar::_iconButton(const QString& name, const QString& tooltip) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setFixedSize(32, 40);
  button->setIconSize(QSize(24, 24));
  return button;
}

void DocumentToolbar::_buildToolsArea(QHBoxLayout* row) {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("document_tools_area"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* content = new QWidget(scroll);
  auto* tools = new QHBoxLayout(content);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  // Centred when there is room, from the left edge and scrolling otherwise.
  tools->addStretch();
  for (const DocumentToolInfo& info : documentToolbarTools()) {
    auto* button = new QToolButton(content);
    // The number is the enum value, not the position: the ruler is the eleventh button but is
    // named document_tool_15. Reordering the enum would rename the buttons.
    button->setObjectName(QStringLiteral("document_tool_%1").arg(int(info.tool)));
    button->setToolTip(info.label);
    button->setFixedSize(toolWidth, barHeight - 1);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    // The tool is copied into the handler, since info refers to the loop's current entry.
    connect(button, &QToolButton::clicked, this, [this, tool = info.tool] { handleToolAction(tool); });
    tools->addWidget(button);
    _toolButtons[info.tool] = button;
  }
  _more = new QToolButton(content);
  _more->setObjectName(QStringLiteral("document_more_actions"));
  _more->setToolTip(QStringLiteral("更多"));
  _more->setFixedSize(toolWidth, barHeight - 1);
  _more->setIconSize(QSize(22, 22));
  _more->setAutoRaise(true);
  connect(_more, &QToolButton::clicked, this, [this] {
    QMenu* menu = buildMoreMenu();
    menu->popup(_more->mapToGlobal(QPoint(0, _more->height())));
  });
  tools->addWidget(_more);
  tools->addStretch();
  // Room for 14 tools and the more button, 15 widths in all. A narrower area keeps the content at
  // this width and scrolls it; a wider one stretches it and the two stretches centre the buttons.
  content->setMinimumWidth(int(documentToolbarTools().size() + 1) * toolWidth);
  scroll->setWidget(content);
  row->addWidget(scroll, 1);
}

// Tool switching.

std::optional<PageToolKind> DocumentToolbar::_currentKind() const {
  if (!_tools || !_tools->currentTool.value()) return std::nullopt;
  return _tools->currentTool.value()->kind();
}

bool DocumentToolbar::_activeViewerReady() const {
  const auto viewer = _documents ? _documents->getActivatePdfViewerController() : nullptr;
  return viewer && viewer->isReady();
}

// With a document open every toolbar button is enabled. Without one, a tool needs a mind map that
// accepts drawing and a canvas counterpart, so the pen stays usable while zoom, ruler and
// screenshot are off.
bool DocumentToolbar::isToolEnabled(DocumentTool tool) const {
  const auto active = _documents ? _documents->activatedDocument() : std::nullopt;
  if (!active) return _actions.drawsOnMindMap && _actions.drawsOnMindMap() && infiniteCanvasToolOf(tool);
  return !(active->type == DocumentType::infiniteCanvas &&
           (tool == DocumentTool::exPage || tool == DocumentTool::expandPage));
}

// The ruler lies beside the current tool, so its own visibility decides.
bool DocumentToolbar::isHighlighted(DocumentTool tool) const {
  if (tool == DocumentTool::ruler) {
    const auto ruler = registeredController<RulerController>();
    return ruler && ruler->isVisible();
  }
  const auto kind = _currentKind();
  // Two empty kinds must not count as equal, hence the tests before the comparison.
  if (!kind || !pageToolKindOf(tool) || pageToolKindOf(tool) != kind) return false;
  const auto type = drawToolTypeOf(tool);
  // Pen, ballpoint, marker and eraser share one page kind. With the eraser current all four pass
  // the kind test, and this one leaves the eraser.
  return !type || (_draw && _draw->currentTool.value() == *type);
}

void DocumentToolbar::handleToolAction(DocumentTool tool) {
  if (!isToolEnabled(tool)) return;
  // The canvases of the workspace share one tool, chosen here as well.
  if (const auto canvasTool = infiniteCanvasToolOf(tool)) {
    // Done before the switch below, so the canvases follow even when the page tool cannot be made
    // or is already current.
    if (const auto canvases = registeredController<InfiniteCanvasController>()) canvases->setCurrentTool(*canvasTool);
  }
  switch (tool) {
    case DocumentTool::zoomIn:
      // _documents needs no test: zoom has no canvas tool, so isToolEnabled let it through because
      // a document is active, which takes a controller. The same holds for the ruler.
      tk::detach(_documents->zoomInActiveDocumentAsync(), QStringLiteral("zooming in"));
      return;
    case DocumentTool::zoomOut:
      tk::detach(_documents->zoomOutActiveDocumentAsync(), QStringLiteral("zooming out"));
      return;
    case DocumentTool::ruler:
      _toggleRuler();
      return;
    case DocumentTool::screenshot:
      _showToolSettingPanel(tool);
      return;
    default:
      break;
  }
  const auto kind = pageToolKindOf(tool);
  if (!kind) {
    _showMessage(unavailableTool);
    return;
  }
  if (const auto type = drawToolTypeOf(tool)) {
    _handleDrawToolAction(*type);
    return;
  }
  // A second press opens the tool's settings.
  if (_currentKind() != kind) {
    _switchTo(*kind);
    return;
  }
  _showToolSettingPanel(tool);
}

// Tells the caller whether the tool was set, so that it can stop after a failure; the message has
// been shown by then.
bool DocumentToolbar::_switchTo(PageToolKind kind) {
  const auto tool = _factory && _tools ? _factory->make(kind) : nullptr;
  if (!tool) {
    _showMessage(unavailableTool);
    return false;
  }
  _tools->setNewTool(tool);
  return true;
}

void DocumentToolbar::_handleDrawToolAction(DrawToolType type) {
  if (!_draw) {
    _showMessage(unavailableTool);
    return;
  }
  // Read before any switch, since _switchTo changes the current kind.
  const bool wasDrawing = _currentKind() == PageToolKind::pen;
  // The drawing type outlives the pen tool. With the lasso current and the type still pen, a press
  // on the pen must switch back and not open its panel, so both parts have to match.
  const bool same = wasDrawing && _draw->currentTool.value() == type;
  if (same) {
    _showDrawToolPanel(type);
    return;
  }
  // From the lasso to the marker both steps run, first the page tool and then the type. From the
  // pen to the marker the page tool stays and just the type changes.
  if (!wasDrawing && !_switchTo(PageToolKind::pen)) return;
  tk::detach(_draw->setCurrentToolAsync(type, true), QStringLiteral("switching the drawing tool"));
}

void DocumentToolbar::_showDrawToolPanel(DrawToolType type) {
  // The type comes from one of the four drawing entries, and each of them has a button, so the
  // result is not null here.
  const QToolButton* button = toolButton(documentToolOf(PageToolKind::pen, type));
  // The middle of the button's lower edge in screen coordinates, where the panel is attached.
  const QPoint anchor = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
  // The eraser has its own panel and leaves the pen box selection alone.
  if (type == DrawToolType::eraser) {
    EraserSettingPanel::show(*_toolPanels, _draw, anchor);
    return;
  }
  // A panel opened here edits the tool's own settings, not a pen of the box.
  tk::detach(_draw->clearSelectedPenBoxAsync(), QStringLiteral("leaving the pen box"));
  BrushSettingPanel::show(*_toolPanels, _draw, anchor, type);
}

void DocumentToolbar::_toggleRuler() {
  const auto ruler = registeredController<RulerController>();
  if (!ruler) {
    _showMessage(unavailableTool);
    return;
  }
  const auto viewer = _documents->getActivatePdfViewerController();
  if (!viewer || !viewer->isReady()) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // The screen's size is used where a screen is known, else the toolbar's own. m11 is the
  // horizontal scale of the viewer's transform.
  ruler->toggle(screen ? QSizeF(screen->size()) : QSizeF(size()), viewer->value().m11());
  // The constructor does not subscribe to the ruler, so the highlight is brought up to date by
  // hand.
  _refreshTools();
}

// The setting panels of the other tools.

void DocumentToolbar::_showToolSettingPanel(DocumentTool tool) {
  const QToolButton* button = toolButton(tool);
  // Entries without a button, such as camera, have nothing to attach a panel to.
  if (!button) return;
  const QPoint anchor = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
  ToolPanelHost& host = *_toolPanels;
  // A case that finds its controller returns at once; one that does not breaks out and reaches the
  // message at the end.
  switch (tool) {
    case DocumentTool::lasso:
      if (const auto lasso = registeredController<LassoController>()) return LassoSettingPanel::show(host, anchor, lasso);
      break;
    case DocumentTool::laserPointer:
      if (const auto laser = registeredController<LaserPointerController>())
        return LaserPointerSettingPanel::show(host, anchor, laser);
      break;
    case DocumentTool::tage:
      if (const auto tapes = registeredController<TapeController>())
        return TapeSettingPanel::show(host, anchor, tapes, _documents);
      break;
    case DocumentTool::autoExtract:
      if (const auto styles = registeredController<AutoExtractStyleController>())
        return AutoExtractSettingPanel::show(host, anchor, styles);
      break;
    case DocumentTool::screenshot:
      // The panel reads and writes the toolbar's flag through these callbacks, so the choice
      // outlasts the panel and is there for the capture.
      return ScreenshotSettingPanel::show(host, anchor,
                                          {.hideApp = [this] { return _hideAppForScreenshot; },
                                           .setHideApp = [this](bool hide) { _hideAppForScreenshot = hide; },
                                           .startCapture = [this] { _startScreenshotCapture(); }});
    default:
      return;
  }
  _showMessage(unavailableTool);
}

void DocumentToolbar::_startScreenshotCapture() {
  // The capture runs detached and may finish after the toolbar is gone; the guarded pointer then
  // drops the message.
  QPointer<DocumentToolbar> self(this);
  tk::detach(ScreenshotCapture::handleScreenshotCaptureAsync(
                 _hideAppForScreenshot,
                 [self](const QString& message) {
                   if (self) self->_showMessage(message);
                 },
                 _actions.captureRegion),
             QStringLiteral("capturing a screenshot"));
}

// The more-actions menu.

QMenu* DocumentToolbar::buildMoreMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("document_more_menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AppTheme::followTheme(*menu);
  const auto active = _documents ? _documents->activatedDocument() : std::nullopt;
  const bool isPdf = active && active->type == DocumentType::pdf;
  const auto viewer = _documents ? _documents->getActivatePdfViewerController() : nullptr;
  // A viewer that is missing or not ready counts as 0 pages, which disables deletion just as 1
  // does; the hint about keeping one page is shown for exactly 1.
  const int pages = viewer && viewer->isReady() ? viewer->pageCount() : 0;
  const bool dark = AppTheme::isDarkAt(*this);
  const auto add = [&](MoreAction action, const QString& label, bool enabled, const QString& tooltip = {}) {
    QAction* entry = menu->addAction(label);
    entry->setEnabled(enabled);
    entry->setToolTip(tooltip);
    entry->setData(int(action));
    // The handler outlives this function, so it copies the action, while the enclosing helper may
    // capture by reference.
    connect(entry, &QAction::triggered, this, [this, action] { handleMoreAction(action); });
  };
  add(MoreAction::viewBack, QStringLiteral("视图后退"), true);
  add(MoreAction::viewForward, QStringLiteral("视图前进"), true);
  add(MoreAction::exPage, QStringLiteral("添加页面"), isPdf);
  add(MoreAction::deletePage, QStringLiteral("删除页面"), isPdf && pages > 1,
      pages == 1 ? QStringLiteral("至少保留一页") : QStringLiteral("删除当前页及关联标注和卡片"));
  add(MoreAction::expandPage, QStringLiteral("左右留白扩展"), isPdf);
  add(MoreAction::expandPageVertically, QStringLiteral("上下留白扩展"), isPdf);
  // The label names the mode the press leads to, not the one in use.
  add(MoreAction::toggleTheme, dark ? QStringLiteral("浅色模式") : QStringLiteral("深色模式"), true);
  add(MoreAction::timer, QStringLiteral("计时器"), true);
  // QMenu hides the tooltips of its actions unless told otherwise, and the reason for a disabled
  // deletion stands in one.
  menu->setToolTipsVisible(true);
  return menu;
}

// The entries end in callbacks that may be unset. For history, theme and timer that means nothing
// happens; the four page edits share one callback and show a message instead.
void DocumentToolbar::handleMoreAction(MoreAction action) {
  switch (action) {
    case MoreAction::viewBack:
      qInfo().noquote() << "[ViewHistory] toolbar back tapped callback=true";
      if (_actions.viewBack) _actions.viewBack();
      return;
    case MoreAction::viewForward:
      qInfo().noquote() << "[ViewHistory] toolbar forward tapped callback=true";
      if (_actions.viewForward) _actions.viewForward();
      return;
    case MoreAction::toggleTheme:
      if (_actions.setDarkTheme) _actions.setDarkTheme(!AppTheme::isDarkAt(*this));
      return;
    case MoreAction::timer:
      if (_actions.timer) _actions.timer();
      return;
    case MoreAction::exPage:
    case MoreAction::deletePage:
    case MoreAction::expandPage:
    case MoreAction::expandPageVertically:
      if (_actions.editPages) {
        _actions.editPages(action);
      } else {
        _showMessage(unavailableAction);
      }
      return;
  }
}

// Looks.

void DocumentToolbar::refresh() {
  // The pane of the mind map pages through no document.
  const bool pagesDocument = !_actions.drawsOnMindMap;
  // What counts above is that the mind map callback was given, not what it answers. Such a toolbar
  // passes no viewer on, even if a document is active elsewhere.
  _pageNavigation->setController(_documents && pagesDocument ? _documents->getActivatePdfViewerController() : nullptr);
  _refreshTools();
  _refreshUndoRedo();
}

void DocumentToolbar::_refreshTools() {
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  for (const auto& [tool, button] : _toolButtons) {
    const bool enabled = isToolEnabled(tool);
    const bool highlighted = isHighlighted(tool);
    std::optional<QColor> toolColor;
    // A disabled tool gets no colour, so its tip fades along with the outline.
    if (const auto type = drawToolTypeOf(tool); enabled && type && _draw && tool != DocumentTool::eraser) {
      toolColor = QColor::fromRgba(_draw->getPathSettingByTool(*type).color.value());
    }
    QColor foreground = palette.iconColor;
    if (!enabled) foreground.setAlphaF(0.35);
    button->setIcon(documentToolIcon(tool, foreground, toolColor));
    button->setEnabled(enabled);
    button->setProperty("highlighted", highlighted);
    // The underline hints that another press opens settings. A visible ruler is highlighted
    // without it, as its second press hides the ruler.
    const QString indicator = enabled && highlighted && hasSettingPanel(tool)
                                  ? QStringLiteral(" border-bottom: 2px solid #0092F3;")
                                  : QString();
    button->setStyleSheet(QStringLiteral("QToolButton { margin: 2px; border-radius: 10px; border: none; background: %1;%2 }")
                              .arg(highlighted ? palette.selectedBackground.name() : QStringLiteral("transparent"), indicator));
  }
  _more->setIcon(studyDetailIcon(StudyDetailIcon::more, palette.iconColor, 22));
  // Found by the object name set in the constructor and used without a test, so the two names must
  // stay the same.
  findChild<QWidget*>(QStringLiteral("document_toolbar_separator"))
      ->setStyleSheet(QStringLiteral("background: %1;").arg(palette.divider.name()));
}

void DocumentToolbar::_refreshUndoRedo() {
  const QColor color = DocumentViewNightPalette::of(*this).iconColor;
  QColor disabled = color;
  disabled.setAlphaF(0.35);
  // Without a command manager both are false, which keeps the buttons from reaching stepHistory.
  const bool canUndo = _commands && _commands->undoListLength() > 0;
  const bool canRedo = _commands && _commands->redoListLength() > 0;
  _undo->setEnabled(canUndo);
  _redo->setEnabled(canRedo);
  _undo->setIcon(documentToolbarIcon(DocumentToolbarIcon::undo, canUndo ? color : disabled));
  _redo->setIcon(documentToolbarIcon(DocumentToolbarIcon::redo, canRedo ? color : disabled));
}

void DocumentToolbar::_showMessage(const QString& message) const {
  if (_actions.showMessage) _actions.showMessage(message);
}

// Null for entries that are not in documentToolbarTools().
QToolButton* DocumentToolbar::toolButton(DocumentTool tool) const {
  const auto found = _toolButtons.find(tool);
  return found == _toolButtons.end() ? nullptr : found->second;
}

void DocumentToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  painter.fillRect(rect(), palette.surface);
  // The lowest pixel row is the divider; the row's bottom margin of 1 and the tool height of
  // barHeight - 1 keep it free.
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
}

void DocumentToolbar::changeEvent(QEvent* event) {
  // The colours are baked into icons and style sheets, so a new palette shows up there after a
  // rebuild, not through a repaint alone.
  if (event->type() == QEvent::PaletteChange) {
    _refreshTools();
    _refreshUndoRedo();
  }
  QWidget::changeEvent(event);
}
