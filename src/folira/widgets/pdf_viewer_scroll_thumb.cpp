/*
 * Places a draggable thumb along one edge of the parent and turns drags into a new view matrix.
 * One static function maps the view to a thumb position, the other maps a track point back to a
 * matrix, and both rely on the same track measures. Controller notifications and parent resizes
 * lead to refresh(), which hides the thumb when there is nothing to scroll, or else moves it and
 * rebuilds its face if the page changed.
 */
#include "folira/widgets/pdf_viewer_scroll_thumb.h"

#include "folira/widgets/paint_box_shadow.h"
#include "folira/widgets/pdf_viewer_params.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Infinite or NaN margins count as 0; otherwise the scroll range would not be a finite number to
// divide by.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

struct HorizontalTrack {
  double start;
  double range;
  double length;
};

HorizontalTrack horizontalTrack(const PdfViewerScrollThumb::View& view, QSizeF thumbSize) {
  const double left = finiteOrZero(view.boundaryMargin.left());
  const double right = finiteOrZero(view.boundaryMargin.right());
  // Margins are in view pixels, hence the division by zoom. At zoom 2 with margins of 20, a
  // document 600 wide and 300 of it visible, start is -10 and range 320; a thumb 40 wide has a
  // track of 560 pixels.
  const double start = -left / view.zoom;
  return {start, view.documentSize.width() - view.visible.width() + right / view.zoom - start,
          view.visible.width() * view.zoom - thumbSize.width()};
}

double verticalTrackLength(const PdfViewerScrollThumb::View& view, QSizeF thumbSize) {
  return view.visible.height() * view.zoom - thumbSize.height();
}

// Keeps scale and rotation and replaces only the translation, so a drag does not change the zoom.
QTransform withTranslation(const QTransform& matrix, double x, double y) {
  return QTransform(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), x, y);
}

}  // namespace

PdfViewerScrollThumb::PdfViewerScrollThumb(std::shared_ptr<PdfViewerController> controller, Orientation orientation,
                                           QSizeF thumbSize, double margin, QWidget* parent, ThumbBuilder thumbBuilder)
    : QWidget(parent),
      _controller(std::move(controller)),
      _orientation(orientation),
      _thumbSize(thumbSize),
      _margin(margin),
      _thumbBuilder(std::move(thumbBuilder)),
      _listener(std::make_shared<const std::function<void()>>([this] { refresh(); })) {
  // Each refresh restarts this timer, so the page number is looked at once more 50 ms after the
  // last one and a late change still reaches the face.
  _pageCheck.setSingleShot(true);
  _pageCheck.setInterval(50);
  connect(&_pageCheck, &QTimer::timeout, this, [this] {
    if (!isVisible() || !_controller->isReady()) return;
    buildFace();
    update();
  });
  // The controller gets the shared pointer itself, and the destructor must pass the same one to
  // remove the listener, whose lambda holds this.
  _controller->addListener(_listener);
  if (parent) parent->installEventFilter(this);
  setCursor(Qt::ArrowCursor);
  refresh();
}

PdfViewerScrollThumb::~PdfViewerScrollThumb() { _controller->removeListener(_listener); }

bool PdfViewerScrollThumb::isVertical() const {
  return _orientation == Orientation::left || _orientation == Orientation::right;
}

// Answers no position when the document fits the view or the thumb fills the track. Vertically, a
// document 2000 high with 500 visible at zoom 1 and a thumb 40 high has a track of 460, so top 750
// of 1500 gives 230.
std::optional<double> PdfViewerScrollThumb::thumbPosition(Orientation orientation, const View& view,
                                                          QSizeF thumbSize) {
  if (orientation == Orientation::left || orientation == Orientation::right) {
    const double length = verticalTrackLength(view, thumbSize);
    const double scrollable = view.documentSize.height() - view.visible.height();
    if (scrollable <= 0 || length <= 0) return std::nullopt;
    return view.visible.top() / scrollable * length;
  }
  const HorizontalTrack track = horizontalTrack(view, thumbSize);
  if (track.range <= 0 || track.length <= 0) return std::nullopt;
  return std::clamp((view.visible.left() - track.start) / track.range, 0.0, 1.0) * track.length;
}

// The inverse of thumbPosition(): in its vertical example track point 230 is half of 460, which
// gives top 750 and a translation of -750 at zoom 1. The track length is the divisor and must not
// be zero.
QTransform PdfViewerScrollThumb::matrixForThumbAt(Orientation orientation, const View& view, QSizeF thumbSize,
                                                  const QTransform& matrix, double trackPoint) {
  if (orientation == Orientation::left || orientation == Orientation::right) {
    // Not clamped: the viewer's safe range stops a drag past the end.
    const double share = trackPoint / verticalTrackLength(view, thumbSize);
    const double top = share * (view.documentSize.height() - view.visible.height());
    return withTranslation(matrix, matrix.dx(), -top * view.zoom);
  }
  const HorizontalTrack track = horizontalTrack(view, thumbSize);
  const double share = std::clamp(trackPoint / track.length, 0.0, 1.0);
  return withTranslation(matrix, -(track.start + share * track.range) * view.zoom, matrix.dy());
}

std::optional<PdfViewerScrollThumb::View> PdfViewerScrollThumb::currentView() const {
  if (!_controller->isReady()) return std::nullopt;
  const std::optional<QMarginsF>& boundary = _controller->params().boundaryMargin;
  // Having no boundary margin counts as zero margins here, as a track needs two ends.
  return View{_controller->visibleRect(), _controller->documentSize(), _controller->currentZoom(),
              boundary.value_or(QMarginsF())};
}

void PdfViewerScrollThumb::refresh() {
  const std::optional<View> view = currentView();
  const std::optional<double> position = view ? thumbPosition(_orientation, *view, _thumbSize) : std::nullopt;
  if (!position || !parentWidget()) {
    hide();
    return;
  }
  const QSizeF area = parentWidget()->size();
  QPointF topLeft;
  switch (_orientation) {
    case Orientation::left:
      topLeft = {_margin, *position};
      break;
    case Orientation::right:
      topLeft = {area.width() - _margin - _thumbSize.width(), *position};
      break;
    case Orientation::top:
      topLeft = {*position, _margin};
      break;
    case Orientation::bottom:
      topLeft = {*position, area.height() - _margin - _thumbSize.height()};
      break;
  }
  // Must precede buildFace(), which sizes a new face from this widget's rectangle.
  setGeometry(QRectF(topLeft, _thumbSize).toRect());
  buildFace();
  show();
  raise();
  update();
  _pageCheck.start();
}

void PdfViewerScrollThumb::buildFace() {
  const std::optional<int> page = _controller->pageNumber();
  // Rebuilds only for another page. A builder that returned no face is asked again on the next
  // call, and until then paintEvent() draws the plain thumb.
  if (!_thumbBuilder || (_face && page == _facePage)) return;
  delete _face;
  _facePage = page;
  _face = _thumbBuilder(this, _thumbSize, page, *_controller);
  if (!_face) return;
  // The thumb takes the drag, whatever the face shows.
  _face->setAttribute(Qt::WA_TransparentForMouseEvents);
  _face->setGeometry(rect());
  _face->show();
}

double PdfViewerScrollThumb::alongTrack(QPointF parentPoint) const {
  return isVertical() ? parentPoint.y() : parentPoint.x();
}

void PdfViewerScrollThumb::mousePressEvent(QMouseEvent* event) {
  const QPointF inParent = mapToParent(event->position());
  // Remembers where along the thumb it was gripped: a thumb at 200 pressed at 215 gives -15, so
  // moving to 265 puts it at 250 and not under the pointer's tip. Parent coordinates are used
  // because the thumb itself moves during the drag.
  _panStartOffset = (isVertical() ? y() : x()) - alongTrack(inParent);
  event->accept();
}

void PdfViewerScrollThumb::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<View> view = currentView();
  if (!view || !(event->buttons() & Qt::LeftButton)) return;
  const double trackPoint = _panStartOffset + alongTrack(mapToParent(event->position()));
  // Starts from the controller's current matrix, so the position across the track stays as it is.
  _controller->setValue(matrixForThumbAt(_orientation, *view, _thumbSize, _controller->value(), trackPoint));
  event->accept();
}

bool PdfViewerScrollThumb::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) refresh();
  // The event is passed on, so the parent still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void PdfViewerScrollThumb::paintEvent(QPaintEvent*) {
  if (_face) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The shadow (offset 1, blur 1, spread 1) stays inside the widget.
  const QRectF face = QRectF(rect()).adjusted(0, 0, -2, -2);
  // For a widget of 40 by 25 the face is 38 by 23; moved by 1 and grown by 1 on each side, the
  // shadow's rectangle is again exactly 40 by 25.
  paintBoxShadow(painter, face.translated(1, 1).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 127), 1);
  QPainterPath path;
  path.addRoundedRect(face, 5, 5);
  painter.fillPath(path, Qt::white);
  const std::optional<int> page = _controller->isReady() ? _controller->pageNumber() : std::nullopt;
  if (!page) return;
  painter.setPen(Qt::black);
  painter.drawText(face, Qt::AlignCenter, QString::number(*page));
}
