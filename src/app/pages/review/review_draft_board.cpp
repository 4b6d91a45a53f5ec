#include "pages/review/review_draft_board.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabletEvent>
#include <QWheelEvent>

#include <cmath>

#include "controllers/draw_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/review_draft_controller.h"
#include "pages/review/review_draft_tool_bar.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"
#include "utils/canvas_night_mode.h"
#include "utils/draw_mode.h"

namespace {

template <typename T>
std::shared_ptr<T> findOrRegister() {
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<T>()) container.put(std::make_shared<T>());
  return container.find<T>();
}

}  // namespace

ReviewDraftBoard::ReviewDraftBoard(QWidget* parent)
    : QWidget(parent),
      _controller(findOrRegister<ReviewDraftController>()),
      _drawController(findOrRegister<DrawController>()),
      _toolBar(new ReviewDraftToolBar(_controller, _drawController, findOrRegister<LassoController>(), this)),
      _deleteSelection(new QPushButton(QStringLiteral("删除"), this)) {
  setMouseTracking(false);
  setAttribute(Qt::WA_TabletTracking, false);
  _deleteSelection->setObjectName(QStringLiteral("review_draft_selection_delete"));
  _deleteSelection->setFixedSize(41, 35);
  _deleteSelection->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: #2B3445; border: 1px solid #46516A; border-radius: 17px; font-size: 13px; }"));
  _deleteSelection->hide();
  connect(_deleteSelection, &QPushButton::clicked, this, [this] { _controller->deleteSelection(); });
  const auto repaint = [this](const auto&) {
    _placeSelectionToolbar();
    update();
  };
  tk::observe(this, _controller->strokes, repaint);
  tk::observe(this, _controller->selection, repaint);
  tk::observe(this, _controller->lassoPoints, repaint);
  tk::observe(this, _controller->eraserPosition, repaint);
  tk::observe(this, _controller->currentTool, repaint);
  tk::observe(this, _controller->viewportRevision, [this, repaint](int) {
    _syncViewport();
    repaint(0);
  });
  if (const auto saved = _controller->viewportMatrix()) {
    _viewport = *saved;
    _viewportSetUp = true;
    _appliedRevision = _controller->viewportRevision.value();
  }
}

double ReviewDraftBoard::viewportScale() const { return std::max(std::abs(_viewport.m11()), std::abs(_viewport.m22())); }

QPointF ReviewDraftBoard::boardToCanvas(QPointF board) const {
  return _viewport.inverted().map(board) - QPointF(sceneOrigin, sceneOrigin);
}

QPointF ReviewDraftBoard::canvasToBoard(QPointF canvas) const {
  return _viewport.map(canvas + QPointF(sceneOrigin, sceneOrigin));
}

void ReviewDraftBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int barHeight = std::min(height() - 16, _toolBar->sizeHint().height());
  _toolBar->setGeometry(width() - 8 - ReviewDraftToolBar::barWidth, (height() - barHeight) / 2,
                        ReviewDraftToolBar::barWidth, barHeight);
  _syncViewport();
  _placeSelectionToolbar();
}

void ReviewDraftBoard::_syncViewport() {
  if (width() <= 0 || height() <= 0) return;
  if (_viewportSetUp && _controller->viewportRevision.value() == _appliedRevision) return;
  // Without a saved one, the canvas origin sits in the middle at one pixel
  // per millimetre.
  _viewport = _controller->viewportMatrix().value_or(
      QTransform::fromTranslate(-sceneOrigin, -sceneOrigin) * QTransform::fromTranslate(width() / 2.0, height() / 2.0));
  _viewportSetUp = true;
  _appliedRevision = _controller->viewportRevision.value();
}

void ReviewDraftBoard::_storeViewport() {
  _controller->setViewportMatrix(_viewport);
  _appliedRevision = _controller->viewportRevision.value();
}

// Pointers.

bool ReviewDraftBoard::_shouldHandleDraftToolPointer(bool stylus) const {
  switch (_controller->currentTool.value()) {
    case ReviewDraftTool::pan: return false;
    case ReviewDraftTool::lasso: return true;
    default: return stylus || _drawController->drawMode.value() == DrawMode::finger;
  }
}

void ReviewDraftBoard::_pointerDown(QPointF position, bool stylus, double pressure) {
  if (_pointerActive) {
    // A second pointer ends the press in progress.
    _controller->handlePointerCancel();
    _pointerActive = false;
    _handPanning = false;
    _lastPosition.reset();
    return;
  }
  if (width() <= 0 || height() <= 0) return;
  _pointerActive = true;
  _handPanning = !_shouldHandleDraftToolPointer(stylus);
  _lastPosition = position;
  if (!_handPanning) _controller->handlePointerDown(boardToCanvas(position), pressure);
}

void ReviewDraftBoard::_pointerMove(QPointF position, double pressure) {
  if (!_pointerActive) return;
  if (_handPanning && _lastPosition) {
    const QPointF delta = position - *_lastPosition;
    _viewport *= QTransform::fromTranslate(delta.x(), delta.y());
    update();
    _placeSelectionToolbar();
  } else {
    _controller->handlePointerMove(boardToCanvas(position), pressure);
  }
  _lastPosition = position;
}

void ReviewDraftBoard::_pointerUp() {
  if (!_pointerActive) return;
  _pointerActive = false;
  if (_handPanning) {
    _storeViewport();
  } else {
    _controller->handlePointerUp();
  }
  _handPanning = false;
  _lastPosition.reset();
}

void ReviewDraftBoard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A stylus's own events come as tablet events first.
  const bool stylus = event->pointerType() == QPointingDevice::PointerType::Pen ||
                      event->pointerType() == QPointingDevice::PointerType::Eraser;
  _pointerDown(event->position(), stylus, 1);
}

void ReviewDraftBoard::mouseMoveEvent(QMouseEvent* event) { _pointerMove(event->position(), 1); }

void ReviewDraftBoard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pointerUp();
}

void ReviewDraftBoard::tabletEvent(QTabletEvent* event) {
  // Only the pen reports pressure; the other tools draw at full pressure.
  const double pressure = _controller->currentTool.value() == ReviewDraftTool::pen ? event->pressure() : 1;
  switch (event->type()) {
    case QEvent::TabletPress: _pointerDown(event->position(), true, pressure); break;
    case QEvent::TabletMove: _pointerMove(event->position(), pressure); break;
    case QEvent::TabletRelease: _pointerUp(); break;
    default: return;
  }
  event->accept();
}

void ReviewDraftBoard::wheelEvent(QWheelEvent* event) {
  // Positive while scrolling down, which zooms out.
  const double dy = -event->angleDelta().y();
  if (dy == 0 || width() <= 0 || height() <= 0) return;
  const QPointF at = event->position();
  const QPointF scene = _viewport.inverted().map(at);
  const double scale = std::clamp(std::exp(-dy / 200) * viewportScale(), minScale, maxScale);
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
  const double left = std::max(8.0, std::min(box.center().x() - barWidth / 2.0, double(width() - barWidth - 8)));
  double top = box.bottom() + 5;
  if (top + barHeight > height() - 8) top = box.top() - barHeight - 5;
  top = std::max(8.0, std::min(top, double(height() - barHeight - 8)));
  _deleteSelection->move(int(left), int(top));
  _deleteSelection->setEnabled(_controller->currentTool.value() == ReviewDraftTool::lasso);
  _deleteSelection->show();
  _deleteSelection->raise();
}

// Painting, in canvas millimetres under the viewport.

void ReviewDraftBoard::_paintStroke(QPainter& painter, const ReviewDraftStroke& stroke) const {
  const auto points = stroke.absolutePoints();
  // Ink follows the canvas night mode, as on the documents.
  const QColor ink = CanvasNightMode::invertCanvasColor(stroke.paintColor(), CanvasNightMode::shouldInvertCanvasContent(*this));
  QPen pen(ink, stroke.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  if (points.size() == 1) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(points[0].x, points[0].y), stroke.strokeWidth / 2, stroke.strokeWidth / 2);
    painter.setBrush(Qt::NoBrush);
    return;
  }
  QPainterPath path(QPointF(points.front().x, points.front().y));
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
  painter.drawPath(path);
}

void ReviewDraftBoard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(rect());
  painter.setTransform(QTransform::fromTranslate(sceneOrigin, sceneOrigin) * _viewport);
  for (const auto& stroke : _controller->strokes.value()) _paintStroke(painter, stroke);
  if (const auto& selection = _controller->selection.value()) {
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
