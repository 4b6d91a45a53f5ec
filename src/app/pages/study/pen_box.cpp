/*
 * Shows a floating column of pens over a host widget, which can be collapsed, dragged and
 * scrolled. Changes of the pens rebuild the rows, while changes of the selection or the open
 * document only refresh what is there. The place is kept as a vertical factor, turned into a top
 * edge by PenBoxTravel, plus a passing offset during a drag or snap. The box stays hidden until
 * the stored factor has been read. Heights are measured after the layout settles, and the factor
 * is then worked out anew so that the box keeps its place.
 */
#include "pages/study/pen_box.h"

#include "controllers/document_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "middlewares/local_storage.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/document_view_night_palette.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/pen_box_pen_row.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/tool_panel_layout.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// The bar at the top of the box: a tap collapses or expands it, a drag
// moves the box.
class PenBoxHeader : public QWidget {
 public:
  // All four must be set, as the header calls them unchecked. A press ends in either tapped or
  // dragFinished, not both, and dragStarted comes once before the first dragged.
  struct Actions {
    std::function<void()> tapped;
    std::function<void()> dragStarted;
    std::function<void(QPointF)> dragged;
    std::function<void()> dragFinished;
  };
  PenBoxHeader(QWidget* parent, Actions actions) : QWidget(parent), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("pen_box_header"));
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    _pressed = true;
    _dragging = false;
    _last = event->globalPosition();
    _start = _last;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    const QPointF at = event->globalPosition();
    // With a start distance of 10, a move by (6, 4) is still a tap and one by (6, 5) starts a
    // drag. Only the latest step is then passed on, so the box does not leap by the way covered
    // before.
    if (!_dragging && (at - _start).manhattanLength() > QApplication::startDragDistance()) {
      _dragging = true;
      _actions.dragStarted();
    }
    if (_dragging) _actions.dragged(at - _last);
    _last = at;
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (!_pressed) return;
    _pressed = false;
    if (_dragging) {
      _actions.dragFinished();
    } else {
      _actions.tapped();
    }
  }
  void paintEvent(QPaintEvent*) override {
    // Rounded at the top like the box.
    const double radius = height() * 0.4;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    shape.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two shapes overlap, and the path's default odd-even fill would leave the overlap empty;
    // simplified merges them into one outline.
    painter.fillPath(shape.simplified(), DocumentViewNightPalette::of(*this).headerBackground);
  }

 private:
  Actions _actions;
  bool _pressed = false;
  bool _dragging = false;
  QPointF _start;
  QPointF _last;
};

double deviceScale() { return LocalStorage::getDeviceType() == EDeviceType::phone ? 0.6 : 0.8; }

// Rounds to whole pixels: 58 becomes 46 at a scale of 0.8 and 35 at 0.6.
int scaled(double size, double scale) { return int(std::round(size * scale)); }

}  // namespace

PenBox::PenBox(QWidget& host, Services services)
    : QWidget(&host), _host(host), _services(std::move(services)), _scale(deviceScale()) {
  setObjectName(QStringLiteral("pen_box"));
  setFixedWidth(scaled(58, _scale));
  auto* column = new QVBoxLayout(this);
  const int inset = 1;
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);
  _header = new PenBoxHeader(this, {.tapped = [this] { toggleExpanded(); },
                                    .dragStarted = [this] { startPenBoxDrag(); },
                                    .dragged = [this](QPointF delta) { updatePenBoxDrag(delta); },
                                    .dragFinished = [this] { finishPenBoxDrag(); }});
  _header->setFixedHeight(scaled(32, _scale));
  auto* headerRow = new QVBoxLayout(_header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  _title = new QLabel(QStringLiteral("笔盒"), _header);
  _title->setAlignment(Qt::AlignCenter);
  // Presses on the title go through to the header, which tells taps from drags.
  _title->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = _title->font();
  font.setPixelSize(scaled(12, _scale));
  _title->setFont(font);
  headerRow->addWidget(_title);
  column->addWidget(_header);
  _divider = new QWidget(this);
  _divider->setFixedHeight(1);
  _paintDivider();
  column->addWidget(_divider);
  _list = new QScrollArea(this);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setWidgetResizable(true);
  _rowsArea = new QWidget(_list);
  _list->setWidget(_rowsArea);
  // The page shows through; a style sheet would give the rows the
  // application's palette, not the theme's.
  _list->viewport()->setAutoFillBackground(false);
  _rowsArea->setAutoFillBackground(false);
  column->addWidget(_list);

  _penBoxSnapAnimation.setDuration(snapMilliseconds);
  _penBoxSnapAnimation.setEasingCurve(QEasingCurve::OutQuart);
  // The animated value is not used here, because place reads it from the animation itself.
  connect(&_penBoxSnapAnimation, &QVariantAnimation::valueChanged, this, [this] { place(); });

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 50));
  // The effect has to be installed before _showDragging, which fetches it back through
  // graphicsEffect and uses it without a null check.
  setGraphicsEffect(shadow);
  _showDragging(false);

  // The host's size changes reach the box through eventFilter.
  host.installEventFilter(this);
  if (_services.draw) {
    tk::observe(this, _services.draw->penBoxPens, [this](const std::vector<PenBoxPen>&) { _rebuildRows(); });
    tk::observe(this, _services.draw->selectedPenBoxId, [this](const std::optional<QString>&) { _refreshSelection(); });
  }
  if (_services.documents) tk::observe(this, _services.documents->stateRevision, [this](qint64) { _refreshVisibility(); });
  _rebuildRows();
  tk::detach(_loadPenBoxPositionAsync(), QStringLiteral("reading the pen box position"));
}

QCoro::Task<> PenBox::_loadPenBoxPositionAsync() {
  // The box may be destroyed while the value is being read. The guard is made before the wait, and
  // no member is touched after it unless the box still exists.
  QPointer<PenBox> self(this);
  const double factor = co_await LocalStorage::getPenBoxVerticalFactorAsync();
  if (!self) co_return;
  _penBoxVerticalFactor = factor;
  _penBoxPositionLoaded = true;
  _refreshVisibility();
}

std::vector<PenBoxPenRow*> PenBox::rows() const { return _rows; }

void PenBox::_rebuildRows() {
  for (PenBoxPenRow* row : _rows) {
    // Rows are hidden now but deleted later, since a drop can lead here from a row's own callback;
    // deleting it at once would pull the object away while its code still runs.
    row->hide();
    row->deleteLater();
  }
  _rows.clear();
  // A widget takes no second layout while it has one, so the old one must go first. This does not
  // delete the rows.
  delete _rowsArea->layout();
  auto* column = new QVBoxLayout(_rowsArea);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const std::vector<PenBoxPen> pens = _services.draw ? _services.draw->penBoxPens.value() : std::vector<PenBoxPen>{};
  for (int index = 0; index < int(pens.size()); ++index) {
    auto* row = new PenBoxPenRow(
        _rowsArea, pens[index], index, index + 1 == int(pens.size()), _scale,
        {.tapped =
             [this](PenBoxPenRow& tapped) {
               const QPoint anchor = tapped.mapToGlobal(QPoint(tapped.width(), tapped.height() / 2));
               // The pen is handed over by value, so the task keeps its own copy even if the rows
               // are rebuilt meanwhile.
               tk::detach(handlePenBoxPenTapAsync(tapped.pen(), anchor), QStringLiteral("choosing a pen of the pen box"));
             },
         .lifted = [](PenBoxPenRow&) {},
         .moved = [](PenBoxPenRow& row, double y) { row.move(row.x(), int(y - row.height() / 2.0)); },
         .dropped = [this](PenBoxPenRow& row, double y) { reorder(row.index(), _dropIndex(y)); }});
    column->addWidget(row);
    _rows.push_back(row);
  }
  const int rowsHeight = int(pens.size()) * scaled(44, _scale);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int limit = int(0.68 * _scale * (screen ? screen->size().height() : 800));
  // At a scale of 0.8 a row is 35 high and a screen of 1000 allows about 544: 15 pens take 525 and
  // fit, while 16 would need 560 and have to be scrolled.
  _list->setFixedHeight(std::min(rowsHeight, limit));
  _refreshSelection();
  _refreshVisibility();
}

int PenBox::_dropIndex(double y) const {
  int before = 0;
  for (const PenBoxPenRow* row : _rows) {
    if (row->index() * row->height() + row->height() / 2.0 < y) ++before;
  }
  return before;
}

void PenBox::reorder(int from, int to) {
  // A copy taken before the reordering starts, for the comparison below.
  const auto pens = _services.draw->penBoxPens.value();
  tk::detach(_services.draw->reorderPenBoxPensAsync(from, to), QStringLiteral("reordering the pen box"));
  // A drop that moved nothing puts the lifted row back in its place.
  if (_services.draw->penBoxPens.value() == pens) _rebuildRows();
}

void PenBox::_refreshSelection() {
  const auto selected = _services.draw ? _services.draw->selectedPenBoxId.value() : std::nullopt;
  // With nothing selected the empty optional equals no pen's id, so each row is unmarked.
  for (PenBoxPenRow* row : _rows) row->setSelected(selected == row->pen().id);
}

void PenBox::_refreshVisibility() {
  const bool shown = _penBoxPositionLoaded && !_rows.empty() && _services.documents &&
                     _services.documents->activatedDocument().has_value();
  setVisible(shown);
  if (!shown) return;
  // The parts are shown or hidden before adjustSize, so that the new size fits what is visible.
  // Collapsed, only the header remains.
  _divider->setVisible(_isPenBoxExpanded);
  _list->setVisible(_isPenBoxExpanded);
  adjustSize();
  raise();
  place();
  _scheduleLayoutMetrics();
}

void PenBox::toggleExpanded() {
  _isPenBoxExpanded = !_isPenBoxExpanded;
  _refreshVisibility();
}

PenBoxTravel PenBox::_travel() const {
  const ToolPanelScreen screen = ToolPanelScreen::of(_host);
  return {.paddingTop = screen.paddingTop, .paddingBottom = screen.paddingBottom};
}

// Uses the heights of the last measurement, not the present ones, so that the factor and the range
// it belongs to change together in _updatePenBoxLayoutMetrics. Before the first measurement the
// host's own height stands in.
double PenBox::_penBoxVerticalRange() const {
  const double hostHeight = _penBoxHostHeight > 0 ? _penBoxHostHeight : _host.height();
  return _travel().range(_penBoxHeight, hostHeight);
}

double PenBox::_penBoxBaseTop() const { return _travel().top(_penBoxVerticalFactor, _penBoxVerticalRange()); }

void PenBox::place() {
  // During a snap the animated offset replaces the drag offset. The sum of base and offset is
  // rounded once, and 12 is the resting distance from the left.
  const QPointF offset = isSnapping() ? _penBoxSnapAnimation.currentValue().toPointF() : _penBoxDragOffset;
  move(int(std::round(12 + offset.x())), int(std::round(_penBoxBaseTop() + offset.y())));
}

void PenBox::_showDragging(bool dragging) {
  auto* shadow = static_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
  shadow->setBlurRadius((dragging ? 18 : 12) * _scale);
  shadow->setOffset(0, (dragging ? 7 : 4) * _scale);
}

void PenBox::startPenBoxDrag() {
  _penBoxSnapAnimation.stop();
  _isPenBoxDragging = true;
  _showDragging(true);
  place();
}

void PenBox::updatePenBoxDrag(QPointF delta) {
  _penBoxDragOffset += delta;
  place();
}

// Lets the box glide from where it was dropped to the stop that PenBoxTravel picks. With a base
// top of 100, a drag by (30, 60) and a stop at 150, the offset runs from (30, 60) to (0, 50),
// which also brings the box back to the left edge.
void PenBox::finishPenBoxDrag() {
  const double baseTop = _penBoxBaseTop();
  const PenBoxTravel::Stop stop = _travel().stopAt(baseTop + _penBoxDragOffset.y(), _penBoxVerticalRange());
  _isPenBoxDragging = false;
  _showDragging(false);
  _penBoxSnapAnimation.setStartValue(_penBoxDragOffset);
  _penBoxSnapAnimation.setEndValue(QPointF(0, stop.top - baseTop));
  // A drag that starts during the snap stops it: then nothing is stored.
  disconnect(&_penBoxSnapAnimation, &QVariantAnimation::finished, this, nullptr);
  connect(&_penBoxSnapAnimation, &QVariantAnimation::finished, this, [this, factor = stop.factor] {
    // The factor takes over what the offset expressed, so both change before place is called;
    // changing just one would make the box jump.
    _penBoxVerticalFactor = factor;
    _penBoxDragOffset = {};
    place();
    _storeFactor(factor);
  });
  _penBoxSnapAnimation.start();
}

void PenBox::_storeFactor(double factor) {
  tk::detach(LocalStorage::savePenBoxVerticalFactorAsync(factor), QStringLiteral("storing the pen box position"));
}

QCoro::Task<> PenBox::handlePenBoxPenTapAsync(PenBoxPen pen, QPoint globalAnchor) {
  // The task's own copy of the services lasts across the wait, and nothing of the box is used
  // afterwards, so the box may go in the meantime.
  const Services services = _services;
  if (!services.draw || !services.tools || !services.panels) co_return;
  const auto& current = services.tools->currentTool.value();
  const bool drawing = current && current->kind() == PageToolKind::pen;
  // Tapping the pen already in use opens its settings instead of choosing it again; a pencil opens
  // none. If another tool is active or the tool type differs, the tap selects the pen as usual.
  if (services.draw->selectedPenBoxId.value() == pen.id && drawing && services.draw->currentTool.value() == pen.toolType) {
    if (pen.toolType == DrawToolType::eraser) {
      EraserSettingPanel::show(*services.panels, services.draw, globalAnchor);
    } else if (pen.toolType != DrawToolType::pencil) {
      BrushSettingPanel::show(*services.panels, services.draw, globalAnchor, pen.toolType, pen.id,
                              BrushSettingPanelPlacement::rightOfAnchor);
    }
    co_return;
  }
  // The pen tool is put in place before the pen is selected. Without a factory the current tool
  // stays, and the pen is selected all the same.
  if (!drawing) {
    if (auto tool = services.factory ? services.factory->make(PageToolKind::pen) : nullptr) services.tools->setNewTool(tool);
  }
  co_await services.draw->selectPenBoxPenAsync(pen.id);
}

void PenBox::_scheduleLayoutMetrics() {
  // Several requests in a row lead to one measurement, made once control is back in the event
  // loop.
  if (_metricsScheduled) return;
  _metricsScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _metricsScheduled = false;
    _updatePenBoxLayoutMetrics();
  });
}

void PenBox::_updatePenBoxLayoutMetrics() {
  const double boxHeight = height();
  const double hostHeight = _host.height();
  if (!isVisible() || boxHeight <= 0 || hostHeight <= 0) return;
  // Equal heights end here, so repeated refreshes neither move the box nor store anything.
  if (boxHeight == _penBoxHeight && hostHeight == _penBoxHostHeight) return;
  const bool measuredBefore = _penBoxHeight != 0 && _penBoxHostHeight != 0;
  if (measuredBefore) {
    const PenBoxTravel travel = _travel();
    // Has to be read while the old heights are still in the members, since it depends on them. The
    // new factor is then the one for this same top within the new range.
    const double currentTop = _penBoxBaseTop();
    const PenBoxTravel::Stop stop = travel.stopAt(currentTop, travel.range(boxHeight, hostHeight));
    _penBoxVerticalFactor = stop.factor;
  }
  _penBoxHeight = boxHeight;
  _penBoxHostHeight = hostHeight;
  place();
  // The first measurement only records the heights, so the factor just loaded is not written back.
  if (measuredBefore) _storeFactor(_penBoxVerticalFactor);
}

bool PenBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &_host && event->type() == QEvent::Resize) {
    // The box is placed at once with the old measurement, and the scheduled one corrects the
    // factor for the new height. The event is only watched, so the host still handles it.
    place();
    _scheduleLayoutMetrics();
  }
  return QWidget::eventFilter(watched, event);
}

void PenBox::paintEvent(QPaintEvent*) {
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor surface = palette.surface;
  surface.setAlpha(122);
  painter.setPen(QPen(palette.divider, 1));
  painter.setBrush(surface);
  const double radius = 12 * _scale;
  // Half a pixel inwards on each side keeps the border, one pixel wide, wholly inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void PenBox::changeEvent(QEvent* event) {
  // The divider's colour is fixed in its style sheet and has to be written again for a new
  // palette, whereas paintEvent looks its colours up each time.
  if (event->type() == QEvent::PaletteChange) _paintDivider();
  QWidget::changeEvent(event);
}

void PenBox::_paintDivider() {
  _divider->setStyleSheet(QStringLiteral("background: %1;").arg(DocumentViewNightPalette::of(*this).divider.name()));
}
