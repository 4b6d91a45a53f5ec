/*
 * Draws a zoomable sketch board and turns mouse, pen and touch input into calls on the draft
 * controller, which holds the strokes, selection, lasso and eraser state. Input passes through
 * event(), which tracks pinches and hands each sample to the pointer methods; these either pan the
 * viewport or forward canvas positions and pressures. The controller's observed values then
 * trigger a repaint, where finished strokes come from a cached image and strokes in progress are
 * drawn on top. The viewport lives here as a matrix and is written back to the controller when a
 * gesture ends, with a revision number telling the board's own changes from outside ones.
 */
#include "pages/review/review_draft_board.h"

#include <QLineF>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

#include "controllers/draw_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/review_draft_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "base/registered_controller.h"
#include "pages/review/review_draft_tool_bar.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"
#include "utils/canvas_night_mode.h"
#include "utils/draw_mode.h"
#include "utils/drawing_input_policy.h"
#include "utils/stylus_pressure_resolver.h"

namespace {

// Registers a default-constructed T only when the container has none, so the board and its tool
// bar work on the same instance that other users of the container find.
template <typename T>
std::shared_ptr<T> findOrRegister() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<T>()) container.put(std::make_shared<T>());
  return container.find<T>();
}

// 1/160 inch per millimetre: the travel unit of the pen's speed response.
constexpr double kTravelPerMillimetre = 160 / 25.4;

// Decides which tools get a predicted tip. For any other tool, such as the lasso or pan,
// _feedPrediction does nothing.
bool drawsStrokes(ReviewDraftTool tool) {
  return tool == ReviewDraftTool::pen || tool == ReviewDraftTool::ballPointPen || tool == ReviewDraftTool::marker;
}

}  // namespace

ReviewDraftBoard::ReviewDraftBoard(QWidget* parent)
    : QWidget(parent),
      _controller(findOrRegister<ReviewDraftController>()),
      _drawController(findOrRegister<DrawController>()),
      _toolBar(new ReviewDraftToolBar(_controller, _drawController, findOrRegister<LassoController>(), this)),
      _deleteSelection(new QPushButton(QStringLiteral("删除"), this)) {
  // With tracking off for mouse and tablet, moves arrive only while a button or the pen tip is
  // down, so hovering never reaches _pointerMove.
  setMouseTracking(false);
  setAttribute(Qt::WA_TabletTracking, false);
  // Qt sends touch events only to widgets that ask for them; _trackPinch depends on this.
  setAttribute(Qt::WA_AcceptTouchEvents);
  _deleteSelection->setObjectName(QStringLiteral("review_draft_selection_delete"));
  _deleteSelection->setFixedSize(41, 35);
  _deleteSelection->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: #2B3445; border: 1px solid #46516A; border-radius: 17px; font-size: 13px; }"));
  _deleteSelection->hide();
  connect(_deleteSelection, &QPushButton::clicked, this, [this] { _controller->deleteSelection(); });
  // Each fed sample restarts this timer. When the pointer rests for predictionIdleMs without a new
  // sample, the predicted tip is dropped and the stroke is shown ending at its last real point.
  _predictionIdle.setSingleShot(true);
  _predictionIdle.setInterval(predictionIdleMs);
  _predictionIdle.callOnTimeout(this, [this] {
    _prediction.reset();
    update();
  });
  _prediction.onReset = [this] { update(); };
  // The parameter is generic because one lambda serves observables of different types; the value
  // itself is ignored, which is why a plain 0 can be passed below.
  const auto repaint = [this](const auto&) {
    _placeSelectionToolbar();
    update();
  };
  tk::observe(this, _controller->strokes, repaint);
  tk::observe(this, _controller->selection, repaint);
  tk::observe(this, _controller->lassoPoints, repaint);
  tk::observe(this, _controller->eraserPosition, repaint);
  tk::observe(this, _controller->currentTool, [this, repaint](ReviewDraftTool tool) {
    _resetPrediction();
    repaint(tool);
  });
  // Sync first: the repaint places the delete button through the viewport, so it must already hold
  // the new matrix.
  tk::observe(this, _controller->viewportRevision, [this, repaint](int) {
    _syncViewport();
    _resetPrediction();
    repaint(0);
  });
  if (const auto prediction = registeredController<StrokePredictionController>()) {
    tk::observe(this, prediction->coefficient, [this](double) {
      _resetPrediction();
      update();
    });
  }
  // A saved matrix does not depend on the widget's size and can be applied at once. Without one,
  // _syncViewport builds the default when the board first has a size.
  if (const auto saved = _controller->viewportMatrix()) {
    _viewport = *saved;
    _viewportSetUp = true;
    _appliedRevision = _controller->viewportRevision.value();
  }
}

// The callback captures this widget, so it is cleared before the members are torn down; a late
// reset must not call update() on a board being destroyed.
ReviewDraftBoard::~ReviewDraftBoard() { _prediction.onReset = nullptr; }

// Pixels per canvas millimetre. The viewports built here scale both axes alike, so either term
// would do for them; the larger one is taken if a stored matrix differs.
double ReviewDraftBoard::viewportScale() const { return std::max(std::abs(_viewport.m11()), std::abs(_viewport.m22())); }

// Undoes the viewport first and the scene offset second, the reverse of canvasToBoard. With the
// default viewport on an 800 by 600 board, the board point (410, 300) becomes the canvas point
// (10, 0).
QPointF ReviewDraftBoard::boardToCanvas(QPointF board) const {
  return _viewport.inverted().map(board) - QPointF(sceneOrigin, sceneOrigin);
}

QPointF ReviewDraftBoard::canvasToBoard(QPointF canvas) const {
  return _viewport.map(canvas + QPointF(sceneOrigin, sceneOrigin));
}

void ReviewDraftBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tool bar is centred vertically and shrinks to leave 8 above and below: on a board 300
  // high, a hint of 400 gives a bar of 284 at y = 8.
  const int barHeight = std::min(height() - 16, _toolBar->sizeHint().height());
  _toolBar->setGeometry(width() - 8 - ReviewDraftToolBar::barWidth, (height() - barHeight) / 2,
                        ReviewDraftToolBar::barWidth, barHeight);
  _syncViewport();
  _placeSelectionToolbar();
}

void ReviewDraftBoard::_syncViewport() {
  // The default viewport is centred by the board's size, so setting it up has to wait until there
  // is one.
  if (width() <= 0 || height() <= 0) return;
  // Once set up, a resize leaves the viewport alone; only a revision this board has not applied
  // yet makes it load the controller's matrix again.
  if (_viewportSetUp && _controller->viewportRevision.value() == _appliedRevision) return;
  // Without a saved one, the canvas origin sits in the middle at one pixel
  // per millimetre.
  _viewport = _controller->viewportMatrix().value_or(
      QTransform::fromTranslate(-sceneOrigin, -sceneOrigin) * QTransform::fromTranslate(width() / 2.0, height() / 2.0));
  _viewportSetUp = true;
  _appliedRevision = _controller->viewportRevision.value();
}

void ReviewDraftBoard::_storeViewport() {
  // The revision is read after the store, so the board's own change counts as applied and a later
  // _syncViewport does not reload it.
  _controller->setViewportMatrix(_viewport);
  _appliedRevision = _controller->viewportRevision.value();
}

// Pointers.

bool ReviewDraftBoard::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: break;
    default: return QWidget::event(event);
  }
  for (const DrawingPointerEvent& sample : DrawingPointerEvent::fromEvent(*event)) {
    // The pinch sees a touch before the press logic does. On the second finger it records its
    // start, then _pointerDown cancels the first finger's press, so further moves of the two only
    // zoom.
    if (sample.kind == PointerKind::touch) _trackPinch(sample);
    switch (sample.phase) {
      case DrawingPointerEvent::Phase::down:
        // A mouse press counts only with the left button down; pen and touch contacts count
        // whatever the buttons say.
        if (sample.buttons & Qt::LeftButton || sample.kind != PointerKind::mouse) _pointerDown(sample);
        break;
      case DrawingPointerEvent::Phase::move: _pointerMove(sample); break;
      case DrawingPointerEvent::Phase::up: _pointerUp(sample); break;
      case DrawingPointerEvent::Phase::cancel: _pointerCancel(sample); break;
    }
  }
  // Accepting matters: Qt turns an ignored tablet event into a mouse event, which would handle the
  // same contact twice, and an ignored TouchBegin brings no updates.
  event->accept();
  return true;
}

// Returning false makes the press pan the board. The lasso takes any pointer, while the other
// tools need a stylus unless the draw mode is finger; pan never passes input on.
bool ReviewDraftBoard::_shouldHandleDraftToolPointer(PointerKind kind) const {
  switch (_controller->currentTool.value()) {
    case ReviewDraftTool::pan: return false;
    case ReviewDraftTool::lasso: return true;
    default: return isStylus(kind) || _drawController->drawMode.value() == DrawMode::finger;
  }
}

void ReviewDraftBoard::_pointerDown(const DrawingPointerEvent& event) {
  if (isStylus(event.kind)) StylusPressureResolver::instance().beginStroke(event.deviceId);
  if (_activePointer) {
    // A second pointer ends the press in progress; two fingers then zoom.
    _controller->handlePointerCancel();
    _clearActivePointer();
    _lastPosition.reset();
    return;
  }
  if (width() <= 0 || height() <= 0) return;
  // The pointer and its role, panning or drawing, are fixed here for the whole press. Moves and
  // releases with another id are ignored until it ends.
  _activePointer = event.pointerId;
  _handPanning = !_shouldHandleDraftToolPointer(event.kind);
  _lastPosition = event.position;
  if (_handPanning) return update();
  // Reset before feeding, so the new stroke's prediction starts from this press and not from
  // samples of the previous stroke.
  _resetPrediction();
  _feedPrediction(event);
  _controller->handlePointerDown(
      boardToCanvas(event.position),
      DrawingInputPolicy::shouldHandlePressureEraser(_drawController->drawMode.value(), event.kind),
      event.globalPosition, _downPressure(event), _eraserPressure(event), viewportScale());
}

void ReviewDraftBoard::_pointerMove(const DrawingPointerEvent& event) {
  if (_activePointer != event.pointerId) return;
  if (_handPanning && _lastPosition) {
    const QPointF delta = event.position - *_lastPosition;
    // The translation is applied after the existing matrix, so the delta is in board pixels and
    // the content follows the pointer one to one at any zoom.
    _viewport *= QTransform::fromTranslate(delta.x(), delta.y());
    update();
    _placeSelectionToolbar();
  } else if (!_handPanning) {
    _feedPrediction(event);
    _controller->handlePointerMove(boardToCanvas(event.position), event.globalPosition,
                                   _movePressure(event, event.position), _eraserPressure(event));
  }
  // Updated last, because both the pan delta and the travel in _movePressure are measured from the
  // previous sample.
  _lastPosition = event.position;
}

void ReviewDraftBoard::_pointerUp(const DrawingPointerEvent& event) {
  if (_activePointer != event.pointerId) return;
  // Copied first, since _clearActivePointer sets _handPanning back to false. A pan is stored once
  // here, not on every move.
  const bool panned = _handPanning;
  _clearActivePointer();
  if (panned) {
    _storeViewport();
  } else {
    _controller->handlePointerUp();
  }
  _lastPosition.reset();
}

void ReviewDraftBoard::_pointerCancel(const DrawingPointerEvent& event) {
  if (_activePointer != event.pointerId) return;
  _controller->handlePointerCancel();
  _clearActivePointer();
  _lastPosition.reset();
}

// Shared end of a press, whether released, cancelled or interrupted. Dropping the pen response
// means the next press must build its own in _downPressure.
void ReviewDraftBoard::_clearActivePointer() {
  _resetPrediction();
  _activePointer.reset();
  _handPanning = false;
  _penResponse.reset();
}

// Two fingers scale the viewport about their middle, within the zoom
// limits; the viewport is stored once a finger lifts.
void ReviewDraftBoard::_trackPinch(const DrawingPointerEvent& event) {
  const bool lifted = event.phase == DrawingPointerEvent::Phase::up || event.phase == DrawingPointerEvent::Phase::cancel;
  if (lifted) {
    _touches.erase(event.pointerId);
    // Only a running pinch is stored. Clearing the start makes a later pair of fingers measure
    // from a fresh distance and viewport.
    if (_pinchStart) _storeViewport();
    _pinchStart.reset();
    return;
  }
  _touches[event.pointerId] = event.position;
  if (_touches.size() != 2) return;
  const QLineF fingers(_touches.begin()->second, std::next(_touches.begin())->second);
  // Every step is computed from the viewport at the start of the pinch, not from the previous
  // step, so rounding does not build up.
  if (!_pinchStart) _pinchStart = {fingers, _viewport};
  const auto& [startFingers, startViewport] = *_pinchStart;
  // Fingers starting at the same point would cause a division by zero below.
  if (startFingers.length() <= 0) return;
  const double startScale = std::max(std::abs(startViewport.m11()), std::abs(startViewport.m22()));
  // The scale follows the ratio of finger distances: from 100 to 150 apart, a starting scale of 2
  // becomes 3, if the limits allow it.
  const double scale = std::clamp(startScale * fingers.length() / startFingers.length(), minScale, maxScale);
  // This is the scene point that lay midway between the fingers at the start. The new matrix puts
  // it under their present middle, so moving both fingers together also pans.
  const QPointF scene = startViewport.inverted().map(startFingers.center());
  _viewport = QTransform::fromTranslate(-scene.x(), -scene.y()) * QTransform::fromScale(scale, scale) *
              QTransform::fromTranslate(fingers.center().x(), fingers.center().y());
  update();
  _placeSelectionToolbar();
}

// Only the pen writes with pressure: its response is made at the press
// from the pen's settings; the other pens draw at full pressure.
double ReviewDraftBoard::_downPressure(const DrawingPointerEvent& event) {
  if (_controller->currentTool.value() != ReviewDraftTool::pen) return 1;
  const PathSetting& pen = _drawController->penSetting;
  _penResponse = FountainStrokeResponse::forWriting(pen.penPressureFactor.value(), pen.penSpeedFactor.value());
  // Input that is not from a stylus counts as full raw pressure, but still goes through the
  // response. No travel is passed, as a press has no earlier point.
  const double raw = isStylus(event.kind) ? StylusPressureResolver::instance().resolveValues(
                                                event.deviceId, event.pressure, event.pressureMax, event.pressureMin)
                                          : 1;
  return _penResponse->resolve(raw);
}

double ReviewDraftBoard::_movePressure(const DrawingPointerEvent& event, QPointF position) {
  if (_controller->currentTool.value() != ReviewDraftTool::pen || !_penResponse) return 1;
  const double raw = isStylus(event.kind) ? StylusPressureResolver::instance().resolveValues(
                                                event.deviceId, event.pressure, event.pressureMax, event.pressureMin)
                                          : 1;
  std::optional<double> travel;
  // Dividing by the scale turns pixels into millimetres, so the speed response does not depend on
  // zoom: 10 pixels at scale 2 are 5 mm, about 31.5 travel units.
  if (_lastPosition) travel = QLineF(*_lastPosition, position).length() / viewportScale() * kTravelPerMillimetre;
  return _penResponse->resolve(raw, travel);
}

double ReviewDraftBoard::_eraserPressure(const DrawingPointerEvent& event) const {
  // In finger mode a touch erases at full pressure; other input takes the resolver's value.
  if (event.kind == PointerKind::touch && _drawController->drawMode.value() == DrawMode::finger) return 1;
  return StylusPressureResolver::instance().resolve(event, false);
}

bool ReviewDraftBoard::_predicts() const { return drawsStrokes(_controller->currentTool.value()); }

void ReviewDraftBoard::_feedPrediction(const DrawingPointerEvent& event) {
  if (!_predicts()) return;
  // Samples go in as global screen positions, while _strokeInfos later asks for the tip starting
  // from a canvas point; both calls pass the viewport scale.
  _prediction.push(event.globalPosition, event.timestamp, StylusPressureResolver::instance().resolve(event, false),
                   StrokePredictionController::currentValue(), viewportScale());
  _predictionIdle.start();
  update();
}

void ReviewDraftBoard::_resetPrediction() {
  // The timer is stopped as well, so a timeout left over from this stroke cannot clear the
  // prediction of the next one.
  _predictionIdle.stop();
  _prediction.reset();
}

void ReviewDraftBoard::wheelEvent(QWheelEvent* event) {
  // Positive while scrolling down, which zooms out.
  const double dy = -event->angleDelta().y();
  if (dy == 0 || width() <= 0 || height() <= 0) return;
  const QPointF at = event->position();
  const QPointF scene = _viewport.inverted().map(at);
  // Equal steps multiply the zoom by equal factors. An angle of 120 upwards gives exp(0.6), about
  // 1.82, and the same downwards about 0.55, so the two cancel out within the limits.
  const double scale = std::clamp(std::exp(-dy / 200) * viewportScale(), minScale, maxScale);
  // At a zoom limit the clamped scale does not change, so nothing is stored or repainted.
  if (std::abs(scale - viewportScale()) < 0.0001) return;
  // The scene point under the pointer stays there.
  _viewport = QTransform::fromTranslate(-scene.x(), -scene.y()) * QTransform::fromScale(scale, scale) *
              QTransform::fromTranslate(at.x(), at.y());
  _storeViewport();
  update();
}

// The selection's delete bar sits below the selection, or above it when
// there is no room below, always 8 inside the board.

void ReviewDraftBoard::_placeSelectionToolbar() {
  const auto& selection = _controller->selection.value();
  if (!selection || width() <= 0 || height() <= 0) {
    _deleteSelection->hide();
    return;
  }
  const QRectF box = QRectF(canvasToBoard(selection->bounds.topLeft()), canvasToBoard(selection->bounds.bottomRight()))
                         .normalized();
  const int barWidth = _deleteSelection->width(), barHeight = _deleteSelection->height();
  // The outer max wins on a board too narrow for both margins, so the button keeps its left margin
  // of 8.
  const double left = std::max(8.0, std::min(box.center().x() - barWidth / 2.0, double(width() - barWidth - 8)));
  double top = box.bottom() + 5;
  // On a board 600 high with the button's 35, a selection ending at 570 would put its bottom at
  // 610, past 592, so it moves above the selection. The clamp after this handles selections that
  // fill the board.
  if (top + barHeight > height() - 8) top = box.top() - barHeight - 5;
  top = std::max(8.0, std::min(top, double(height() - barHeight - 8)));
  _deleteSelection->move(int(left), int(top));
  // A selection can outlast a change of tool; the button then stays visible but cannot be pressed.
  _deleteSelection->setEnabled(_controller->currentTool.value() == ReviewDraftTool::lasso);
  _deleteSelection->show();
  _deleteSelection->raise();
}

// Painting, in canvas millimetres under the viewport.

std::vector<DrawPathInfo> ReviewDraftBoard::_strokeInfos() {
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  const double coefficient = StrokePredictionController::currentValue();
  // Rebuilt on each call from the strokes that still exist, so the point lists of deleted strokes
  // are let go.
  std::unordered_map<QString, std::pair<int, std::shared_ptr<const StrokePointList>>> kept;
  std::vector<DrawPathInfo> infos;
  for (const ReviewDraftStroke& stroke : _controller->strokes.value()) {
    std::shared_ptr<const StrokePointList> points;
    std::optional<int> realPointCount;
    const bool live = stroke.isLivePreview;
    // A finished stroke keeps its list for as long as id and version match. A live one is always
    // built anew, since its points grow and its list may carry a predicted tip.
    if (const auto known = _pointLists.find(stroke.id); !live && known != _pointLists.end() &&
                                                          known->second.first == stroke.version) {
      points = known->second.second;
    } else {
      auto list = StrokePointList::make();
      for (const ReviewDraftPoint& p : stroke.points) list->append({p.x, p.y, p.pressure});
      if (live && !stroke.points.empty()) {
        // Counted before the tip is added, so the renderer can tell real points from the predicted
        // one: with 12 points and a tip, the list holds 13 and this stays 12.
        realPointCount = int(list->size());
        const ReviewDraftPoint& last = stroke.points.back();
        // The tip rides on the list for this paint only.
        if (const auto tip = coefficient > 0 ? _prediction.position(QPointF(last.x, last.y), coefficient, viewportScale())
                                             : std::nullopt)
          list->append({tip->x(), tip->y(), last.pressure});
      }
      points = list;
    }
    if (!live) kept.emplace(stroke.id, std::pair(stroke.version, points));
    // A stroke being drawn is not smoothed while it grows.
    const int algorithm = live && stroke.strokeAlgorithmVersion > 0 ? 1 : stroke.strokeAlgorithmVersion;
    infos.emplace_back(DrawPathInfo::Fields{.id = stroke.id,
                                            .strokeAlgorithmVersion = algorithm,
                                            .traceCalmness = stroke.traceCalmness,
                                            .scale = 1,
                                            .color = CanvasNightMode::invertCanvasColor(stroke.paintColor(), invert),
                                            .points = points,
                                            .offset = stroke.offset,
                                            .width = stroke.strokeWidth,
                                            .version = stroke.version,
                                            .isMarker = stroke.brushType == EBrushType::marker,
                                            .isLive = live,
                                            .realPointCount = realPointCount});
  }
  // Replaced only after the loop, which still looks up the previous lists.
  _pointLists = std::move(kept);
  return infos;
}

void ReviewDraftBoard::_paintStrokes(QPainter& painter, const QTransform& sceneToBoard) {
  std::vector<DrawPathInfo> finished = _strokeInfos();
  std::vector<DrawPathInfo> live;
  // The predicate also copies each live stroke out as it is removed. Live strokes are therefore
  // painted above all finished ones, whatever their place in the list.
  std::erase_if(finished, [&live](const DrawPathInfo& stroke) {
    if (stroke.isLive()) live.push_back(stroke);
    return stroke.isLive();
  });
  const bool dark = CanvasNightMode::isDarkMode(*this);
  std::vector<std::pair<QString, int>> drawn;
  // Id and version in paint order identify the image's content, so adding, removing, reordering or
  // changing a finished stroke renders it again.
  for (const DrawPathInfo& stroke : finished) drawn.emplace_back(stroke.id(), int(stroke.version()));
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // While a stroke is being drawn these values normally stay the same, so each new point costs one
  // image copy plus the live stroke. Panning or zooming changes the transform and renders all
  // finished strokes again.
  if (_finishedInk.image.size() != pixels || _finishedInk.image.devicePixelRatio() != ratio ||
      _finishedInk.sceneToBoard != sceneToBoard || _finishedInk.dark != dark || _finishedInk.strokes != drawn) {
    _finishedInk = {QImage(pixels, QImage::Format_ARGB32_Premultiplied), sceneToBoard, std::move(drawn), dark};
    // Set before the painter is opened, so that it draws in logical units: a 400 by 300 board at
    // ratio 1.5 has an image of 600 by 450 pixels.
    _finishedInk.image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels and must be cleared before drawing.
    _finishedInk.image.fill(Qt::transparent);
    QPainter ink(&_finishedInk.image);
    ink.setRenderHint(QPainter::Antialiasing);
    ink.setTransform(sceneToBoard);
    if (!finished.empty()) StrokeRenderer().renderStrokes(ink, finished, {.darkMode = dark});
  }
  // The image is already in board coordinates, so it is drawn without the transform. The transform
  // set after it also serves the selection, lasso and eraser in paintEvent.
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), _finishedInk.image);
  painter.setTransform(sceneToBoard);
  // Batch caching is turned off because live strokes can differ from one paint to the next.
  if (!live.empty()) StrokeRenderer().renderStrokes(painter, live, {.cacheStableStrokeBatch = false, .darkMode = dark});
}

void ReviewDraftBoard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(rect());
  // Same order as canvasToBoard, offset first and viewport second, so the drawing lines up with
  // the positions used for input and the delete button.
  const QTransform sceneToBoard = QTransform::fromTranslate(sceneOrigin, sceneOrigin) * _viewport;
  _paintStrokes(painter, sceneToBoard);
  if (const auto& selection = _controller->selection.value()) {
    // This width is in canvas units, so the outline grows with the zoom, unlike the lasso line
    // below.
    painter.setPen(QPen(QColor::fromRgba(0xFF1976D2), 1.5));
    painter.setBrush(QColor::fromRgba(0x1F1976D2));
    painter.drawRect(selection->bounds);
  }
  const auto& lasso = _controller->lassoPoints.value();
  if (lasso.size() >= 2) {
    // Two screen pixels wide at any zoom.
    painter.setPen(QPen(QColor::fromRgba(0xFF4F46E5), 2 / viewportScale()));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(lasso.data(), int(lasso.size()));
  }
  if (const auto& eraser = _controller->eraserPosition.value()) {
    painter.setPen(QPen(QColor::fromRgba(0xFF616161), 1.2));
    painter.setBrush(QColor::fromRgba(0x22757575));
    painter.drawEllipse(*eraser, _controller->eraserRadius(), _controller->eraserRadius());
  }
}
