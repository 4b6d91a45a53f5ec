/*
 * Lays out the app bar, canvas and tool bar and connects their callbacks to the page's state.
 * Input takes one path: a button, menu entry, tool choice or pointer sample calls _update, which
 * changes the state and then has _rebuild bring the widgets in line with it. The widgets report
 * back through callbacks that capture the page, and they are its children.
 */
#include "pages/draw_demo/drawing_page.h"

#include "pages/draw_demo/drawing_canvas.h"
#include "pages/draw_demo/drawing_tool_bar.h"
#include "pages/draw_demo/material_icon.h"
#include "pages/widgets/icon_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace draw_demo {

namespace {

// The value is read as AARRGGBB, so the leading FF makes the bar opaque.
const QColor kAppBar = QColor::fromRgba(0xFF2196F3);
constexpr int kAppBarHeight = 56;
constexpr int kIconPixels = 24;

// The icon is text in the icon font, so the style sheet's color rules tint it, and a disabled
// button fades to white at alpha 97 of 255. The menu-indicator rule hides the arrow Qt would draw
// on a button with a menu.
QToolButton* appBarButton(char32_t icon, const QString& tip, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFont(IconGlyph::font(kIconPixels));
  button->setText(IconGlyph::text(icon));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; padding: 8px; }"
                                       "QToolButton:disabled { color: rgba(255, 255, 255, 97); }"
                                       "QToolButton::menu-indicator { image: none; }"));
  return button;
}

}  // namespace

DrawingPage::DrawingPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("drawingPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildAppBar());
  _canvas = new DrawingCanvas(_state,
                              {[this](QPointF p, double pressure) { _onPointerDown(p, pressure); },
                               [this](QPointF p, double pressure) { _onPointerMove(p, pressure); },
                               [this] { _onPointerUp(); }},
                              this);
  // Stretch 1 gives the canvas all the height the two bars leave.
  column->addWidget(_canvas, 1);
  _toolBar = _buildToolBar();
  column->addWidget(_toolBar);
  // Must come last: _rebuild uses the three buttons, the tool bar and the canvas without null
  // checks.
  _rebuild();
}

// Also sets the undo, redo and delete button members, which _rebuild needs.
QWidget* DrawingPage::_buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("drawingAppBar"));
  bar->setFixedHeight(kAppBarHeight);
  // A plain QWidget paints its Window colour only with auto fill on; the title label takes its
  // white from WindowText, inherited from the bar.
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, kAppBar);
  palette.setColor(QPalette::WindowText, Qt::white);
  bar->setPalette(palette);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 8, 0);
  auto* title = new QLabel(QStringLiteral("画板 Demo"), bar);
  title->setObjectName(QStringLiteral("drawingTitle"));
  QFont titleFont = title->font();
  titleFont.setPixelSize(20);
  title->setFont(titleFont);
  row->addWidget(title, 1);
  _undoButton = appBarButton(MaterialIcon::undo, QStringLiteral("撤销"), QStringLiteral("undoButton"), bar);
  _redoButton = appBarButton(MaterialIcon::redo, QStringLiteral("重做"), QStringLiteral("redoButton"), bar);
  _deleteButton =
      appBarButton(MaterialIcon::deleteIcon, QStringLiteral("删除选中"), QStringLiteral("deleteButton"), bar);
  connect(_undoButton, &QToolButton::clicked, this, [this] { _undo(); });
  connect(_redoButton, &QToolButton::clicked, this, [this] { _redo(); });
  connect(_deleteButton, &QToolButton::clicked, this, [this] { _deleteSelected(); });
  QToolButton* menuButton = appBarButton(MaterialIcon::moreVert, QString(), QStringLiteral("menuButton"), bar);
  auto* menu = new QMenu(menuButton);
  QAction* clear = menu->addAction(QStringLiteral("清空画布"));
  clear->setData(QStringLiteral("clear"));
  connect(clear, &QAction::triggered, this, [this] { _clearCanvas(); });
  menuButton->setMenu(menu);
  // The menu opens on the press itself, so this button needs no clicked connection.
  menuButton->setPopupMode(QToolButton::InstantPopup);
  for (QToolButton* button : {_undoButton, _redoButton, _deleteButton, menuButton}) row->addWidget(button);
  return bar;
}

// Each callback sets one choice and refreshes the page. A new colour or opacity goes into strokes
// started later; those already drawn keep their own.
DrawingToolBar* DrawingPage::_buildToolBar() {
  return new DrawingToolBar(
      {[this](ToolType tool) { _update([&] { _state.selectTool(tool); }); },
       [this](QRgb color) { _update([&] { _state.strokeColor = color; }); },
       [this](EraserMode mode) { _update([&] { _state.eraserMode = mode; }); },
       [this](int opacity) { _update([&] { _state.strokeOpacity = opacity; }); }},
      this);
}

// The change runs before this returns, so the lambdas passed in may capture their caller's
// arguments by reference.
template <typename Change>
void DrawingPage::_update(Change change) {
  change();
  _rebuild();
}

void DrawingPage::_onPointerDown(QPointF position, double pressure) {
  _update([&] { _state._onPointerDown(position, pressure); });
}

void DrawingPage::_onPointerMove(QPointF position, double pressure) {
  _update([&] { _state._onPointerMove(position, pressure); });
}

void DrawingPage::_onPointerUp() {
  _update([&] { _state._onPointerUp(); });
}

void DrawingPage::_undo() {
  _update([&] { _state._undo(); });
}

void DrawingPage::_redo() {
  _update([&] { _state._redo(); });
}

void DrawingPage::_deleteSelected() {
  _update([&] { _state._deleteSelected(); });
}

void DrawingPage::_clearCanvas() {
  _update([&] { _state._clearCanvas(); });
}

// The buttons and tool bar are set at once, while update() only schedules a repaint, so several
// pointer samples in a row can share one paint.
void DrawingPage::_rebuild() {
  _undoButton->setEnabled(_state.canUndo());
  _redoButton->setEnabled(_state.canRedo());
  _deleteButton->setEnabled(_state.canDeleteSelected());
  _toolBar->rebuild(_state);
  _canvas->update();
}

}  // namespace draw_demo
