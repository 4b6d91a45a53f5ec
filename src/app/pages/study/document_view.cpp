/*
 * Keeps a row of viewports and the dividers between them in step with the documents the document
 * controller displays. The constructor builds the toolbar, the viewport area and the pen box, then
 * listens to the controller; each state revision runs _sync, which adds or drops widgets at the
 * end and finishes with _layoutViewports. Drags, drops and presses go the other way: they are
 * turned into calls on the controller, and the widgets read its state at the next sync or layout.
 * Viewports and dividers exist only while there is a controller, so the code they call back into
 * uses _documents without checking it.
 */
#include "pages/study/document_view.h"

#include "controllers/document_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "base/registered_controller.h"
#include "pages/study/document_toolbar.h"
#include "pages/study/document_viewport.h"
#include "pages/study/document_viewport_divider.h"
#include "pages/study/pen_box.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/page_edit_actions.h"
#include "toolkit/async/detach.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

DocumentView::DocumentView(QWidget* parent, Actions actions)
    : QWidget(parent),
      _actions(std::move(actions)),
      _documents(registeredController<DocumentController>()),
      _zoomOverlay(registeredController<DocumentZoomOverlayController>()) {
  setObjectName(QStringLiteral("document_view"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _pageEdits = std::make_unique<PageEditActions>(this, _actions.showMessage);
  _toolbar = new DocumentToolbar(
      this, {.viewBack = [documents = _documents] { tk::detach(documents->navigateViewBackAsync(), QStringLiteral("[ViewHistory] toolbar back error=")); },
             .viewForward = [documents = _documents] { tk::detach(documents->navigateViewForwardAsync(), QStringLiteral("[ViewHistory] toolbar forward error=")); },
             .timer = _actions.timer,
             .showMessage = _actions.showMessage,
             .editPages = [this](DocumentToolbar::MoreAction action) { _pageEdits->run(action); },
             .setDarkTheme = _actions.setDarkTheme,
             .trailingEntry = _actions.beautifyEntry});
  column->addWidget(_toolbar);
  _area = new QWidget(this);
  _area->setObjectName(QStringLiteral("document_viewport_area"));
  _area->installEventFilter(this);
  column->addWidget(_area, 1);
  _dragIndicator = new QWidget(_area);
  _dragIndicator->setObjectName(QStringLiteral("document_divider_indicator"));
  _dragIndicator->setStyleSheet(QStringLiteral("background: #FFCDD2;"));
  // The indicator lies on top of the divider being dragged, so it must let the mouse through.
  _dragIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
  _dragIndicator->hide();
  // Has to exist before the first _sync, because the layout at its end raises the pen box.
  _penBox = new PenBox(*_area, {.draw = registeredController<DrawController>(),
                                .tools = registeredController<PdfToolController>(),
                                .factory = registeredController<PageToolFactory>(),
                                .documents = _documents,
                                .panels = &_toolbar->toolPanels()});
  if (_documents) {
    _subscriptions.push_back(_documents->viewPortClosed.connect([this](int index) { _removeViewport(index); }));
    _subscriptions.push_back(_documents->stateRevision.subscribe([this](qint64) { _sync(); }));
  }
  // A press anywhere in a viewport makes it the active one.
  qApp->installEventFilter(this);
  _sync();
}

// Qt would drop the filter only in ~QObject, after the members here are gone; taking it off now
// ends the calls while _viewports and _documents still exist.
DocumentView::~DocumentView() { qApp->removeEventFilter(this); }

// The callbacks share ownership of the controllers but hold the pane through a QPointer. A viewer
// that outlives the pane can therefore still save its matrix, while messages and toolbar refreshes
// are skipped once the pane is destroyed.
PdfView::Environment DocumentView::_environmentFor(const QString& filePathName) {
  const auto documents = _documents;
  const auto overlay = _zoomOverlay;
  QPointer<DocumentView> self(this);
  return {.saveMatrix =
              [documents](const QString& key, const QTransform& matrix) {
                tk::detach(documents->saveMatrixSnapshotAsync(key, matrix), QStringLiteral("saving a document view"));
              },
          .isZoomLocked = [overlay](int viewport) { return overlay && overlay->isLocked(viewport); },
          .reportZoom =
              [overlay](int viewport, double zoom) {
                if (overlay) overlay->reportZoom(viewport, zoom);
              },
          .showMessage =
              [self](const QString& message) {
                if (self && self->_actions.showMessage) self->_actions.showMessage(message);
              },
          .viewerReady =
              [documents, self, filePathName](PdfViewerController& controller) {
                // The saved view once the pages are there, without animation.
                if (const auto matrix = documents->getMatrix(filePathName); matrix && controller.isReady()) {
                  tk::detach(controller.goTo(*matrix, 0), QStringLiteral("restoring a document view"));
                }
                // Runs whether or not a saved view was found, since the toolbar follows the state
                // of the viewer.
                if (self) self->_toolbar->refresh();
              }};
}

// Judged by the shape of the whole window, not of the pane: a narrow pane in a landscape window
// still splits side by side. A square window counts as landscape.
bool DocumentView::isVerticalSplit() const {
  const QSize size = window() ? window()->size() : this->size();
  return size.height() > size.width();
}

// The dividers' own thickness is not shared out. With 1000 pixels left for the viewports, a drag
// of -50 gives -0.05. An area without room gives 0 instead of a division by zero or a negative
// extent.
double DocumentView::shareOf(double distance) const {
  const int count = int(_viewports.size());
  const double extent = (isVerticalSplit() ? _area->height() : _area->width()) -
                        (count - 1) * DocumentViewportDivider::thickness;
  return extent > 0 ? distance / extent : 0;
}

// Takes out the very viewport that was closed, so the others keep their widgets; _sync alone could
// only trim from the end. The surplus divider stays until the next _sync.
void DocumentView::_removeViewport(int index) {
  if (index < 0 || size_t(index) >= _viewports.size()) return;
  // Deferred, because the close may have been started from inside this viewport, whose handler
  // must be able to return.
  _viewports[index]->deleteLater();
  _viewports.erase(_viewports.begin() + index);
}

void DocumentView::_sync() {
  if (!_documents) return;
  const auto displayed = _documents->displayedDocuments();
  const int count = int(displayed.size());
  while (int(_viewports.size()) > count) {
    _viewports.back()->deleteLater();
    _viewports.pop_back();
  }
  while (int(_viewports.size()) < count) {
    auto* viewport = new DocumentViewport(
        _area, {.environmentFor = [this](const QString& key) { return _environmentFor(key); },
                .close = [documents = _documents](int index) {
                  tk::detach(documents->closeViewPortAsync(index), QStringLiteral("closing a viewport"));
                },
                .addDocument = _actions.addDocument,
                .isStacked = [this] { return isVerticalSplit(); },
                .dropDocument = [this](int index, DocumentDropZone zone, const QString& key) {
                  _dropDocument(index, zone, key);
                }});
    // A child added to a parent that is already visible stays hidden until it is shown.
    viewport->show();
    _viewports.push_back(viewport);
  }
  // Without the max, a count of 0 would compare 0 dividers with -1 and call back() on an empty
  // vector.
  while (int(_dividers.size()) > std::max(count - 1, 0)) {
    _dividers.back()->deleteLater();
    _dividers.pop_back();
  }
  while (int(_dividers.size()) < count - 1) {
    // The captured index stays right because dividers are added and removed only at the end.
    const int dividerIndex = int(_dividers.size());
    auto* divider = new DocumentViewportDivider(
        _area, {.dragged = [this, dividerIndex](double delta) { _dragDivider(dividerIndex, delta); },
                .released = [this, dividerIndex](double delta) { _releaseDivider(dividerIndex, delta); }});
    divider->show();
    _dividers.push_back(divider);
  }
  // Every viewport is told its index again, as a removal shifts those behind it.
  for (int index = 0; index < count; ++index) {
    _viewports[index]->sync(index, count, index == _documents->activeViewportIndex(), _documents->openedDocuments(),
                            displayed[index]);
  }
  _layoutViewports();
}

void DocumentView::_layoutViewports() {
  if (!_documents) return;
  const bool stacked = isVerticalSplit();
  const auto& widths = _documents->pdfViewPortWidths();
  const int count = int(_viewports.size());
  const int total = stacked ? _area->height() : _area->width();
  const double extent = total - (count - 1) * DocumentViewportDivider::thickness;
  // The position is summed unrounded, and neighbours round the same value, so no gaps or overlaps
  // build up. With an extent of 101 and two shares of 0.5, the first viewport ends at round(50.5)
  // = 51, exactly where the divider starts.
  double position = 0;
  for (int index = 0; index < count; ++index) {
    if (index > 0) {
      DocumentViewportDivider* divider = _dividers[index - 1];
      divider->setVerticalSplit(stacked);
      const int at = int(std::round(position));
      divider->setGeometry(stacked ? QRect(0, at, _area->width(), DocumentViewportDivider::thickness)
                                   : QRect(at, 0, DocumentViewportDivider::thickness, _area->height()));
      // _dragDivider adds the drag distance to this unrounded start.
      divider->setProperty("origin", position);
      position += DocumentViewportDivider::thickness;
    }
    // Equal parts stand in where the controller has no width for this index yet.
    const double share = size_t(index) < widths.size() ? widths[index] : 1.0 / count;
    const double length = extent * share;
    const int start = int(std::round(position));
    // The last viewport takes whatever is left, so rounding or shares that don't add up to 1 leave
    // no strip at the edge.
    const int end = index == count - 1 ? total : int(std::round(position + length));
    _viewports[index]->setGeometry(stacked ? QRect(0, start, _area->width(), end - start)
                                           : QRect(start, 0, end - start, _area->height()));
    position += length;
  }
  // Newly made viewports and dividers are stacked above older siblings, so both overlays are
  // lifted again, the pen box last.
  _dragIndicator->raise();
  _penBox->raise();
}

// The delta is the whole distance from the divider's laid-out place, not a step since the last
// call. Only the indicator moves; the viewports keep their size during the drag.
void DocumentView::_dragDivider(int dividerIndex, double delta) {
  const bool stacked = isVerticalSplit();
  const int at = int(std::round(_dividers[dividerIndex]->property("origin").toDouble() + delta));
  _dragIndicator->setGeometry(stacked ? QRect(0, at, _area->width(), DocumentViewportDivider::thickness)
                                      : QRect(at, 0, DocumentViewportDivider::thickness, _area->height()));
  _dragIndicator->setVisible(delta != 0);
  _dragIndicator->raise();
}

// Hands the distance on as a share of the extent; a release without movement changes nothing.
void DocumentView::_releaseDivider(int dividerIndex, double delta) {
  _dragIndicator->hide();
  if (delta == 0) return;
  tk::detach(_documents->updateRadioAsync(dividerIndex, shareOf(delta)), QStringLiteral("moving a viewport divider"));
}

void DocumentView::_dropDocument(int viewport, DocumentDropZone zone, const QString& filePathName) {
  const auto& all = _documents->documents();
  const auto found = std::find_if(all.begin(), all.end(),
                                  [&](const StudyDocument& document) { return document.filePathName == filePathName; });
  // A document of another set is not opened here.
  if (found == all.end()) return;
  // On a later turn: the drag's own event handling ends first.
  QTimer::singleShot(0, this, [documents = _documents, dropped = *found, viewport, zone] {
    tk::detach(openDroppedDocumentAsync(documents, dropped, viewport, zone), QStringLiteral("opening a dropped document"));
  });
}

// Climbs from the pressed widget to the viewport that contains it. Objects that are no widgets,
// and widgets outside the viewports, give -1.
int DocumentView::_viewportOf(QObject* object) const {
  for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
    for (size_t index = 0; index < _viewports.size(); ++index) {
      if (_viewports[index] == widget) return int(index);
    }
    if (widget == this) return -1;
  }
  return -1;
}

// Installed on the application, it sees presses before the widget they are meant for. It doesn't
// consume them, so one press both activates the viewport and reaches its target.
bool DocumentView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _area && event->type() == QEvent::Resize) _layoutViewports();
  const auto type = event->type();
  if (_documents && _viewports.size() > 1 &&
      (type == QEvent::MouseButtonPress || type == QEvent::TabletPress || type == QEvent::TouchBegin)) {
    if (const int index = _viewportOf(watched); index >= 0) _documents->setActivatedViewPortIndex(index);
  }
  return QWidget::eventFilter(watched, event);
}

void DocumentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutViewports();
}
