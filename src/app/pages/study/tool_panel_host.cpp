/*
 * Shows one floating panel at a time over the window of a context widget, and a colour picker
 * beside it on request. Showing wraps the body in a scrolling frame and the frame in a window-wide
 * layer, which is then given to the overlay host; hiding closes the picker first and then takes
 * the layer down. Both are held in QPointers, which turn null when the widget is destroyed
 * elsewhere. The picker answers through a future, so a waiting coroutine no longer depends on the
 * host.
 */
#include "pages/study/tool_panel_host.h"

#include "pages/study/palette_color_picker.h"
#include "pages/study/tool_setting_surface.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/triangle_painter.h"

#include <QCoroFuture>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr double arrowWidth = 10;
constexpr double arrowHeight = 18;
constexpr int framePadding = 14;
constexpr double cornerRadius = 16;

// Covers the window; a press beside the panel closes it.
class ClosingLayer : public QWidget {
 public:
  ClosingLayer(QWidget* parent, std::function<void()> close) : QWidget(parent), _close(std::move(close)) {
    setObjectName(QStringLiteral("tool_panel_layer"));
  }
  // Set by show right after construction; while it is null, a press anywhere closes the layer.
  QWidget* frame = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // The arrow is transparent to the mouse and lies left of the frame, so a press on it arrives
    // here and closes the panel too.
    if (!frame || !frame->geometry().contains(event->position().toPoint())) _close();
  }

 private:
  std::function<void()> _close;
};

// The panel's rounded card; its body scrolls when taller than the frame.
class PanelFrame : public QWidget {
 public:
  PanelFrame(QWidget* parent, QWidget* body, double maxHeight) : QWidget(parent), _body(body), _maxHeight(maxHeight) {
    setObjectName(QStringLiteral("tool_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(framePadding, framePadding, framePadding, framePadding);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the body, so the body is deleted together with the layer.
    _scroll->setWidget(body);
    // The card's own colour shows through the scrolling area. No style sheet
    // here: it would give the body the application's palette, not the theme's.
    _scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(_scroll);
    // A layout request on the body means its content may need a new height; the filter then refits
    // the frame while the panel is open.
    body->installEventFilter(this);
    const bool dark = AppTheme::isDark(parent->palette());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(dark ? 28 : 20);
    shadow->setOffset(0, dark ? 8 : 6);
    shadow->setColor(QColor(0, 0, 0, dark ? 140 : 40));
    setGraphicsEffect(shadow);
  }

  // The body's height, up to the largest the layout allows.
  void fit() {
    // The minimum size steps in where the hint is smaller or invalid. A body 200 high asks for 200
    // + 28 = 228; with a maxHeight of 180 the frame stays at 180 and the body scrolls.
    const int wanted = _body->sizeHint().expandedTo(_body->minimumSize()).height() + 2 * framePadding;
    setFixedHeight(std::min(wanted, int(_maxHeight)));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _body && event->type() == QEvent::LayoutRequest) fit();
    // The base filter does not consume the event, so the body still handles its own layout
    // request.
    return QWidget::eventFilter(watched, event);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override { paintToolSettingSurface(*this, cornerRadius); }

 private:
  QWidget* _body;
  QScrollArea* _scroll;
  double _maxHeight;
};

// The pointer from a panel's left edge back to its anchor; takes no input.
class PanelArrow : public QWidget {
 public:
  explicit PanelArrow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tool_panel_arrow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(arrowWidth), int(arrowHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TrianglePainter(Qt::white, ArrowSide::left).paint(painter, size());
  }
};

}  // namespace

ToolPanelHost::ToolPanelHost(QWidget& context) : _context(context) {}

// The layer is a child of the window, not of the host, and its close callback captures the host.
// It must therefore be taken down before the host goes.
ToolPanelHost::~ToolPanelHost() { hide(); }

ToolPanelLayout ToolPanelHost::resolveLayout(QPoint globalAnchor, double estimatedHeight,
                                             BrushSettingPanelPlacement placement, double sidePanelGap) const {
  const QWidget& overlay = tk::OverlayHost::coveredArea(_context);
  const QPointF anchor = overlay.mapFromGlobal(globalAnchor);
  // A custom rule replaces the whole computation: estimatedHeight, placement and sidePanelGap are
  // then ignored.
  if (_layoutRule) return _layoutRule(anchor, QSizeF(overlay.size()));
  return resolveToolPanelLayout(anchor, ToolPanelScreen::of(_context), estimatedHeight, placement, sidePanelGap);
}

QWidget* ToolPanelHost::show(QWidget* body, const ToolPanelLayout& layout, std::optional<double> arrowTowardsY) {
  hide();
  QWidget* window = _context.window();
  auto* layer = new ClosingLayer(window, [this] { hide(); });
  auto* frame = new PanelFrame(layer, body, layout.maxHeight);
  layer->frame = frame;
  // The zero height is a placeholder that fit replaces from the body's own size.
  frame->setGeometry(int(layout.left), int(layout.top), int(layout.width), 0);
  frame->fit();
  if (arrowTowardsY) {
    auto* arrow = new PanelArrow(layer);
    // Keeps the whole arrow within the panel's allowed height: with top 100 and maxHeight 300 its
    // middle stays between 109 and 391. The clamp needs a maxHeight of at least 18;
    // resolveToolPanelLayout gives 80 or more.
    const double middle = std::clamp(*arrowTowardsY, layout.top + arrowHeight / 2,
                                     layout.top + layout.maxHeight - arrowHeight / 2);
    arrow->move(int(layout.left - arrowWidth), int(middle - arrowHeight / 2));
  }
  _layer = layer;
  tk::OverlayHost::coverWindow(_context, layer);
  return frame;
}

void ToolPanelHost::hide() {
  hidePaletteColorPicker();
  if (!_layer) return;
  QWidget* layer = _layer;
  // Cleared before the layer is removed, so isOpen is already false and a nested hide returns
  // early.
  _layer = nullptr;
  if (auto* overlays = tk::OverlayHost::of(&_context)) overlays->remove(layer);
  layer->hide();
  // The call may come from the layer's own mouse handler, so deletion waits for the event loop
  // instead of destroying the object whose method is still running.
  layer->deleteLater();
}

QWidget* ToolPanelHost::panel() const {
  // The cast holds because show is the only place that sets a non-null layer, and it stores a
  // ClosingLayer.
  return _layer ? static_cast<ClosingLayer*>(_layer.data())->frame : nullptr;
}

QCoro::Task<std::optional<QColor>> ToolPanelHost::showPaletteColorPickerAsync(QColor color, ToolPanelLayout panel) {
  // Uses maxHeight, so the anchor covers the room the panel may take, not the frame's present
  // height.
  return showPaletteColorPickerBesideAsync(color, QRectF(panel.left, panel.top, panel.width, panel.maxHeight));
}

QCoro::Task<std::optional<QColor>> ToolPanelHost::showPaletteColorPickerBesideAsync(QColor color, QRectF anchor) {
  hidePaletteColorPicker();
  QWidget* window = _context.window();
  auto* picker = new PaletteColorPicker(window, color, anchor);
  _picker = picker;
  tk::OverlayHost::coverWindow(_context, picker);
  // Taking the future into a local keeps the result reachable even if the picker is deleted during
  // the wait.
  const QFuture<std::optional<QColor>> result = picker->result();
  // The host may be gone once the result arrives: nothing of it is used.
  co_return co_await result;
}

void ToolPanelHost::hidePaletteColorPicker() {
  if (_picker) _picker->closePicker();
  _picker = nullptr;
}

PaletteColorPicker* ToolPanelHost::paletteColorPicker() const { return _picker; }
